/*
 * Gives the rows of the user parameters and of the velocity and position blocks. KindEditor picks
 * the addKindRows overload by the block's type. The four plain value types go straight to one
 * template, while velocity and position add their own switches first and then run the same
 * template as vec3 parameters. A change in the template therefore reaches all six kinds.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"

#include <QString>

namespace Ple::Be {

namespace {

// A user parameter (float, vec2, vec3, quat): "Name", "Shared burst", "Init value".
template <typename T>
void addUserRows(RowsEditor& editor, Plm::BlockParamUserTyped<T>& block)
{
    using Param = Plm::BlockParamUser;
    // The name and shared burst setters are named through BlockParamUser, which doesn't depend on
    // the value type; changerOf accepts a setter of a base class and converts the block to that
    // base.
    editor.addRow(nullptr, QStringLiteral("Name"), changerOf(block.nameProp(), block, &Param::setName),
                  LinkIcon::Without, {},
                  "<p>Label on the block. The label has no any influence on effect. Only decoration.");
    editor.addRow(nullptr, QStringLiteral("Shared burst"),
                  changerOf(block.sharedBurstProp(), block, &Param::setSharedBurst),
                  "<p>If generator shoots bursts of particles, all particles in a burst will have the same "
                  "initial value for the block.");
    // This setter takes a value of type T, so it is named through the typed class, unlike the two
    // above.
    editor.addRow(nullptr, QStringLiteral("Init value"),
                  changerOf(block.initProp(), block, &Plm::BlockParamUserTyped<T>::setInit),
                  "<p>The value to initialize this particle property block when a particle is created.");
}

} // namespace

void addKindRows(RowsEditor& editor, Plm::BlockParamUserTyped<float>& block)
{
    addUserRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockParamUserTyped<glm::vec2>& block)
{
    addUserRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockParamUserTyped<glm::vec3>& block)
{
    addUserRows(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockParamUserTyped<glm::quat>& block)
{
    addUserRows(editor, block);
}

// The velocity and the position: their switches, then the rows of a vec3 user parameter.
void addKindRows(RowsEditor& editor, Plm::BlockParamVelocity& block)
{
    using Velocity = Plm::BlockParamVelocity;
    editor.addRow(nullptr, QStringLiteral("Apply emitter's rotation"),
                  changerOf(block.applyRotProp(), block, &Velocity::setApplyRot),
                  "<p>Initial value of the block is considered as a vector and additionally rotated "
                  "accordingly to emitter's rotation.");
    editor.addRow(nullptr, QStringLiteral("Add emitter's velocity"),
                  changerOf(block.addVelProp(), block, &Velocity::setAddVel),
                  "<p>Velocity of the emitter is added to inital value of the block.");
    // Naming glm::vec3 converts the block to its typed base, so this compiles only while the
    // velocity block derives from BlockParamUserTyped<glm::vec3>.
    addUserRows<glm::vec3>(editor, block);
}

void addKindRows(RowsEditor& editor, Plm::BlockParamPosition& block)
{
    editor.addRow(nullptr, QStringLiteral("Apply emitter's rotation"),
                  changerOf(block.applyRotProp(), block, &Plm::BlockParamPosition::setApplyRot),
                  "<p>Initial position will be rotated accordingly to the emitter's rotation.");
    // The same conversion to the vec3 base applies to the position block.
    addUserRows<glm::vec3>(editor, block);
}

} // namespace Ple::Be
