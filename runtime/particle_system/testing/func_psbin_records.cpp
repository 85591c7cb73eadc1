/*
 * Builds the records of the function operations that test effects are made of. Each builder
 * returns an Op: a type id and a lambda that writes the record's body later, when the emitter is
 * serialised, which is why the lambdas capture by value. Where an operation exists for several
 * value types, byDimensions picks the id, and unsupported sizes throw while the Op is built rather
 * than while it is written. The order of the writes is the record's layout and has to match what
 * the operation's loader reads.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/func/func_area.h"
#include "particle_system/func/func_axis_from_rotation.h"
#include "particle_system/func/func_conv2to3.h"
#include "particle_system/func/func_curves.h"
#include "particle_system/func/func_force_move.h"
#include "particle_system/func/func_join_vec.h"
#include "particle_system/func/func_move.h"
#include "particle_system/func/func_noise3.h"
#include "particle_system/func/func_path.h"
#include "particle_system/func/func_random.h"
#include "particle_system/func/func_random_vec.h"
#include "particle_system/func/func_rot2vec.h"
#include "particle_system/func/func_rotate3.h"
#include "particle_system/func/func_rotation_axis.h"
#include "particle_system/func/func_rotation_from_axes.h"
#include "particle_system/func/func_split_vec.h"
#include "particle_system/func/func_transfer3.h"
#include "particle_system/func/func_transform.h"
#include "particle_system/func/func_vec2rot.h"

#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace PsTest::op {

namespace {

// The id of Op<T> for the value type of the dimensions (1 float, 2 vec2, 3 vec3).
template <template <typename> class Op, typename... Ts>
uint8_t byDimensions(int dimensions)
{
    // Value types count from 0, so dimensions 1, 2 and 3 become 0, 1 and 2. The index names the
    // value type and not a place in Ts: with only vec2 and vec3 listed, a vec2 still passes 1.
    // Callers whose operation has no float form must refuse 1 themselves, since this check lets it
    // through.
    if (dimensions < 1 || dimensions > 3) {
        throw std::invalid_argument("dimensions are 1, 2 or 3");
    }
    return idOfValueType<Op, Ts...>(static_cast<uint8_t>(dimensions - 1));
}

} // namespace

Op curves(const Link& input, const std::vector<Curve>& curves)
{
    // One curve drives one component of the result, so the number of curves picks float, vec2 or
    // vec3. An empty list or more than three curves throws.
    return {byDimensions<Ps::FuncCurves, float, glm::vec2, glm::vec3>(static_cast<int>(curves.size())),
            [=](Sl::Saver& saver) {
                writeLink(saver, "input", input);
                for (const Curve& curve : curves) {
                    Sl::SaverGroup group("curve", saver, 0);
                    // The curve's span comes from its first and last rows, so rows have to be
                    // given in time order: rows 0 to 1 and 1 to 3 give a span of 0 to 3. A curve
                    // without rows gets 0 to 0 and no segments, and front and back are not called
                    // on it.
                    saver.writeFloat("time_start", curve.rows.empty() ? 0.0f : curve.rows.front().start);
                    saver.writeFloat("time_end", curve.rows.empty() ? 0.0f : curve.rows.back().end);
                    saver.writeBool("left_looped", curve.leftLooped);
                    saver.writeBool("right_looped", curve.rightLooped);
                    saver.writeUInt32("num_segs", static_cast<uint32_t>(curve.rows.size()));
                    for (const CurveRow& row : curve.rows) {
                        Sl::SaverGroup seg("seg", saver, 0);
                        saver.writeFloat("time_start", row.start);
                        saver.writeFloat("time_end", row.end);
                        saver.writeUInt32("num_values", static_cast<uint32_t>(row.values.size()));
                        for (float v : row.values) {
                            saver.writeFloat("val", v);
                        }
                    }
                }
            }};
}

Op path(const Link& input, const std::vector<PathSegment>& segments, float length)
{
    // The first point of the first segment decides the type, and without one the vec2 form is
    // used. Each point is written as the type it holds, so points of mixed types would not fit the
    // chosen id.
    const bool vec3 = !segments.empty() && !segments.front().points.empty()
        && std::holds_alternative<glm::vec3>(segments.front().points.front());
    return {vec3 ? Ps::FuncPath<glm::vec3>::operationTypeId() : Ps::FuncPath<glm::vec2>::operationTypeId(),
            [=](Sl::Saver& saver) {
                writeLink(saver, "input", input);
                saver.writeUInt32("num_seg", static_cast<uint32_t>(segments.size()));
                for (const PathSegment& segment : segments) {
                    saver.writeFloat("seg_norm_start", segment.normStart);
                    saver.writeFloat("seg_norm_end", segment.normEnd);
                    saver.writeUInt32("num_values", static_cast<uint32_t>(segment.points.size()));
                    for (const Value& point : segment.points) {
                        writeValue(saver, "point", point);
                    }
                }
                saver.writeFloat("length", length);
            }};
}

Op move(int dimensions, const Link& input, const Input& speed)
{
    return {byDimensions<Ps::FuncMove, float, glm::vec2, glm::vec3>(dimensions), [=](Sl::Saver& saver) {
                // The parameter type fixes the layout: a Link is written bare and must name
                // another operation's output, while an Input carries a flag and may also be a
                // constant.
                writeLink(saver, "input", input);
                writeInput(saver, "speed", speed);
            }};
}

Op forceMove(int dimensions, const Link& position, const Link& velocity, const std::vector<Input>& forces,
    const std::vector<Input>& velocities, const Input& drag)
{
    // FuncForceMove is used here for vec2 and vec3 alone, so 1 has to be stopped before
    // byDimensions, which accepts it.
    if (dimensions != 2 && dimensions != 3) {
        throw std::invalid_argument("forces move vec2 or vec3");
    }
    return {byDimensions<Ps::FuncForceMove, glm::vec2, glm::vec3>(dimensions), [=](Sl::Saver& saver) {
                writeLink(saver, "in_position", position);
                writeLink(saver, "in_velocity", velocity);
                // Both counts are single bytes, so neither list may exceed 255 entries; 256 would
                // be written as 0 and the reader would take the first force for the next field.
                saver.writeUInt8("num_forces", static_cast<uint8_t>(forces.size()));
                for (const Input& force : forces) {
                    writeInput(saver, "force", force);
                }
                saver.writeUInt8("num_velocities", static_cast<uint8_t>(velocities.size()));
                for (const Input& target : velocities) {
                    writeInput(saver, "velocity", target);
                }
                writeInput(saver, "drag", drag);
            }};
}

Noise::operator Op() const
{
    // The lambda holds a copy of the builder, so the Op can outlive the temporary Noise that a
    // chained expression creates.
    return {Ps::FuncNoise3::operationTypeId(), [n = *this](Sl::Saver& saver) {
                writeLink(saver, "input", n.input_);
                writeInput(saver, "smoothness", n.smoothness_);
                saver.writeUInt8("type", n.type_);
                writeInput(saver, "range_scale", n.rangeScale_);
                Sl::saveVec3("range_low", saver, n.low_);
                Sl::saveVec3("range_high", saver, n.high_);
                Sl::saveVec3("animation", saver, n.animation_);
                saver.writeBool("additive", n.additive_);
            }};
}

Op random(const Input& start, const Input& end)
{
    return {Ps::FuncRandom::operationTypeId(), [=](Sl::Saver& saver) {
                writeInput(saver, "start", start);
                writeInput(saver, "end", end);
            }};
}

Op randomVec(int dimensions, const Input& radius)
{
    // Refuses 1 for the same reason as forceMove: there is no float form to pick.
    if (dimensions != 2 && dimensions != 3) {
        throw std::invalid_argument("random vectors are vec2 or vec3");
    }
    return {byDimensions<Ps::FuncRandomVec, glm::vec2, glm::vec3>(dimensions),
            [=](Sl::Saver& saver) { writeInput(saver, "radius", radius); }};
}

Op rotationAxis(const Input& axis, const Input& degrees)
{
    // A record made of nothing but inputs can go through pure, which gives them all the same name,
    // so only their order tells axis from degrees.
    return pure(Ps::FuncRotationAxis::operationTypeId(), {axis, degrees});
}

Op rotationFromAxes(uint8_t type, const Input& firstAxis, const Input& secondAxis)
{
    // The type byte in front of the two axes is why pure cannot write this record.
    return {Ps::FuncRotationFromAxes::operationTypeId(), [=](Sl::Saver& saver) {
                saver.writeUInt8("type", type);
                writeInput(saver, "firstAxis", firstAxis);
                writeInput(saver, "secondAxis", secondAxis);
            }};
}

Op axisFromRotation(const Link& rotation)
{
    // The rotation is a bare link without the ext flag, a layout that pure, which writes full
    // inputs, would not produce.
    return {Ps::FuncAxisFromRotation::operationTypeId(),
            [=](Sl::Saver& saver) { writeLink(saver, "rotation", rotation); }};
}

Op rot2vec(const Input& degrees, const Input& length)
{
    return pure(Ps::FuncRot2Vec::operationTypeId(), {degrees, length});
}

Op vec2rot(const Input& input)
{
    return pure(Ps::FuncVec2Rot::operationTypeId(), {input});
}

Op transfer3(const Input& position, const Input& rotation, const Input& shift)
{
    // The loader tells the three inputs apart by position alone, so the list has to stay in this
    // order.
    return pure(Ps::FuncTransfer3::operationTypeId(), {position, rotation, shift});
}

Op rotate3(const Input& input, const Input& rotation)
{
    return pure(Ps::FuncRotate3::operationTypeId(), {input, rotation});
}

Op splitVec(int dimensions, const Link& input)
{
    if (dimensions != 2 && dimensions != 3) {
        throw std::invalid_argument("split vectors are vec2 or vec3");
    }
    return {byDimensions<Ps::FuncSplitVec, glm::vec2, glm::vec3>(dimensions),
            [=](Sl::Saver& saver) { writeLink(saver, "input", input); }};
}

Op joinVec(const std::vector<Input>& components)
{
    // This check also bounds the loop in the lambda, which indexes the three entries of names by
    // component.
    if (components.size() != 2 && components.size() != 3) {
        throw std::invalid_argument("joined vectors are vec2 or vec3");
    }
    // Static storage lets the lambda use names without capturing it and after joinVec has
    // returned.
    static const char* const names[] = {"valueX", "valueY", "valueZ"};
    return {byDimensions<Ps::FuncJoinVec, glm::vec2, glm::vec3>(static_cast<int>(components.size())),
            [=](Sl::Saver& saver) {
                for (size_t c = 0; c < components.size(); ++c) {
                    writeInput(saver, names[c], components[c]);
                }
            }};
}

Op conv2to3(const Link& input, const Input& z)
{
    // Only z may be a constant; the vector to extend has to come from another operation.
    return {Ps::FuncConv2to3::operationTypeId(), [=](Sl::Saver& saver) {
                writeLink(saver, "input", input);
                writeInput(saver, "z", z);
            }};
}

Op transform(const Link& input, const glm::mat3& matrix)
{
    return {Ps::FuncTransform::operationTypeId(), [=](Sl::Saver& saver) {
                writeLink(saver, "input", input);
                Sl::saveMat3("transform", saver, matrix);
            }};
}

Area::operator Op() const
{
    return {Ps::FuncArea::operationTypeId(), [a = *this](Sl::Saver& saver) {
                writeLink(saver, "input", a.input_);
                saver.writeInt32("x", a.x_);
                saver.writeInt32("y", a.y_);
                saver.writeUInt16("width", a.width_);
                saver.writeUInt16("height", a.height_);
                saver.writeUInt16("opt_width", a.columns_);
                saver.writeUInt16("opt_height", a.rows_);
                // The length defaults to the size of the coverage data but can be set apart from
                // it, so that the blob need not match the width and height written above.
                const uint32_t length = a.blobLength_.value_or(static_cast<uint32_t>(a.coverage_.size()));
                std::vector<uint8_t> bytes = a.coverage_;
                // A length beyond the data is padded with zeros so that writeBlob does not read
                // past the buffer: 2 bytes with a length of 5 go out as those 2 and three zeros.
                // Taking the larger size keeps the data whole when the length is shorter, and
                // writeBlob then writes just its first part.
                bytes.resize(std::max<size_t>(bytes.size(), length));
                saver.writeBlob("v", bytes.data(), length);
            }};
}

} // namespace PsTest::op
