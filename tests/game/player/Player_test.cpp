#include "game/player/Player.h"

#include <gtest/gtest.h>

#include <cstring>

// Every setting kind lands at its offset of the block with its type; other types, kind 23 and
// kinds past 26 change nothing; a slot without a profile refuses both ways.
TEST(PlayerSettings, KindsTypesAndOffsets)
{
    struct Case {
        int32_t kind;
        uint32_t type;
        size_t offset; // of the value (blobs: of the bytes; the length follows at offset + 1024)
    };
    const Case cases[] = {
        {0, SettingValue::INTEGER, 0},
        {1, SettingValue::INTEGER, 4},
        {2, SettingValue::TEXT, 8},
        {3, SettingValue::INTEGER, 520},
        {4, SettingValue::REAL, 524},
        {5, SettingValue::INTEGER, 528},
        {22, SettingValue::INTEGER, 596},
        {24, SettingValue::BLOB, 1112},
        {25, SettingValue::BLOB, 2140},
        {26, SettingValue::BLOB, 3168},
    };
    const uint8_t blob[3] = {7, 8, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Player p;
        p.loaded = true;
        SettingValue v;
        v.type = c.type;
        v.integer = 0x01020304;
        v.real = 1.5f;
        v.text = u"Ab";
        v.blob = blob;
        v.length = 3;
        ASSERT_TRUE(p.SetSetting(c.kind, v));
        EXPECT_TRUE(p.settingsChanged);
        const uint8_t* at = p.settings.data() + c.offset;
        switch (c.type) {
        case SettingValue::INTEGER: EXPECT_EQ(qv_Player_ReadU32(at), 0x01020304u); break;
        case SettingValue::REAL: {
            float f;
            std::memcpy(&f, at, 4);
            EXPECT_EQ(f, 1.5f);
            break;
        }
        case SettingValue::TEXT: EXPECT_EQ(std::memcmp(at, "A\0b\0\0\0", 6), 0); break;
        case SettingValue::BLOB:
            EXPECT_EQ(std::memcmp(at, blob, 3), 0);
            EXPECT_EQ(qv_Player_ReadU32(at + 1024), 3u);
            break;
        }
        SettingValue back;
        ASSERT_TRUE(p.GetSetting(c.kind, back));
        EXPECT_EQ(back.type, c.type);
        // Another type changes nothing and still answers true.
        const auto before = p.settings;
        SettingValue other;
        other.type = c.type == SettingValue::INTEGER ? SettingValue::REAL : SettingValue::INTEGER;
        other.integer = 99;
        EXPECT_TRUE(p.SetSetting(c.kind, other));
        EXPECT_TRUE(p.settings == before);
    }
    Player p;
    p.loaded = true;
    SettingValue v;
    EXPECT_TRUE(p.SetSetting(23, v));
    EXPECT_FALSE(p.settingsChanged);
    ASSERT_TRUE(p.GetSetting(23, v));
    EXPECT_EQ(v.type, SettingValue::INTEGER);
    EXPECT_EQ(v.integer, 0);
    EXPECT_FALSE(p.SetSetting(27, v));
    EXPECT_FALSE(p.GetSetting(-1, v));
    // A text is kept to 255 units; a blob above the block's 1024 bytes is refused.
    v.type = SettingValue::TEXT;
    v.text = std::u16string(300, u'x');
    ASSERT_TRUE(p.SetSetting(2, v));
    SettingValue text;
    ASSERT_TRUE(p.GetSetting(2, text));
    EXPECT_EQ(text.text.size(), 255u);
    std::vector<uint8_t> big(1025, 1);
    v.type = SettingValue::BLOB;
    v.blob = big.data();
    v.length = 1025;
    EXPECT_FALSE(p.SetSetting(24, v));
    Player unloaded;
    EXPECT_FALSE(unloaded.SetSetting(0, SettingValue{}));
    EXPECT_FALSE(unloaded.GetSetting(0, v));
}
