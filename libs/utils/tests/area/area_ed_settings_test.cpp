/*
 * Checks the area editor's settings against their stored form: the defaults, the fields of the
 * area_ed_set group read and written in both byte orders with and without tags, and the refusal of
 * a newer group version or of a stream cut short. The group is also written by hand through a
 * saver, so that loading and saving are each measured against the layout and not merely against
 * each other.
 */
#include "utils/area/area_ed_settings.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

using Ple::Preview::AreaEdSettings;

using SlTest::bytesOf;
using SlTest::Tags;

TEST(AreaEdSettings, DefaultsArePaintHard25)
{
    const AreaEdSettings settings;
    EXPECT_EQ(settings.tool, AreaEdSettings::ToolPaint);
    EXPECT_EQ(settings.brush, AreaEdSettings::BrushHard);
    EXPECT_EQ(settings.brushRadius, 25.0f);

    // Empty data gives the defaults instead of an error; the plain numbers pin the stored values
    // of ToolPaint (0) and BrushHard (1).
    const AreaEdSettings fromNothing = AreaEdSettings::fromEditorData({});
    EXPECT_EQ(fromNothing.tool, 0);
    EXPECT_EQ(fromNothing.brush, 1);
    EXPECT_EQ(fromNothing.brushRadius, 25.0f);
}

TEST(AreaEdSettings, ReadsTheStoredGroup)
{
    // Written field by field as stored files hold it, in every stream flavour.
    const auto write = [](Sl::Saver& saver) {
        saver.beginGroup("area_ed_set", 0);
        saver.writeUInt8("tool", 2);
        saver.writeUInt8("brush", 0);
        saver.writeFloat("brush_radius", 40.0f);
        saver.endGroup();
    };
    for (auto order : {Sl::EnumByteOrder::Little, Sl::EnumByteOrder::Big}) {
        for (bool noTags : {true, false}) {
            const auto bytes = bytesOf(write, noTags ? Tags::Off : Tags::On, order);
            const AreaEdSettings settings = AreaEdSettings::fromEditorData(bytes);
            EXPECT_EQ(settings.tool, AreaEdSettings::ToolMove);
            EXPECT_EQ(settings.brush, AreaEdSettings::BrushSoft);
            EXPECT_EQ(settings.brushRadius, 40.0f);

            // save writes exactly that stream.
            Sl::SaverBinFlex saver(order, noTags);
            settings.save(saver);
            EXPECT_EQ(saver.bytes(), bytes);
        }
    }
}

TEST(AreaEdSettings, RefusesNewerAndDamagedData)
{
    const auto newer = bytesOf([](Sl::Saver& saver) {
        saver.beginGroup("area_ed_set", 1);
        saver.writeUInt8("tool", 1);
        saver.writeUInt8("brush", 1);
        saver.writeFloat("brush_radius", 3.0f);
        saver.endGroup();
    });
    // The fields themselves are valid; the group version 1, one above the 0 of stored files, is
    // what gets the data refused.
    EXPECT_THROW(AreaEdSettings::fromEditorData(newer), Sl::OldLoaderVersionException);

    auto cut = bytesOf([](Sl::Saver& saver) { AreaEdSettings().save(saver); });
    cut.resize(cut.size() - 2);
    AreaEdSettings settings;
    // ToolErase differs from the ToolPaint in the cut stream, so a load that assigned fields as it
    // read them would show.
    settings.tool = AreaEdSettings::ToolErase;
    Sl::LoaderBinArray loader(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_THROW(settings.load(loader), Sl::Exception);
    EXPECT_EQ(settings.tool, AreaEdSettings::ToolErase);
}
