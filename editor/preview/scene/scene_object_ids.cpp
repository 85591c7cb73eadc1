/*
 * Carries a list of object ids through a drag as bytes. Element format and id syntax are left to
 * SchemeDrag; the loop here reads strings until the data ends and gives up at the first bad one.
 */
#include "preview/scene/scene_object_ids.h"

#include "common/scheme/edit/drag_data.h"

#include <QDataStream>
#include <QString>

namespace Ple::Preview {

QByteArray encodeSceneObjectIds(const std::vector<boost::uuids::uuid>& ids)
{
    return SchemeDrag::writeIdList(ids);
}

boost::optional<std::vector<boost::uuids::uuid>> decodeSceneObjectIds(const QByteArray& data)
{
    std::vector<boost::uuids::uuid> ids;
    QDataStream stream(data);
    while (!stream.atEnd()) {
        QString element;
        stream >> element;
        // A string cut off by the end of the data fails here.
        if (stream.status() != QDataStream::Ok) {
            return boost::none;
        }
        const boost::optional<boost::uuids::uuid> id = SchemeDrag::parseCanonicalUuid(element.toUtf8());
        if (!id) {
            return boost::none;
        }
        ids.push_back(*id);
    }
    return ids;
}

} // namespace Ple::Preview
