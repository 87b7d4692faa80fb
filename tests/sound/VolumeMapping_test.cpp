// Levels on the 0..65535 scale against PulseAudio volumes and channel maps.

#include "platform/PulseVolume.h"

#include <gtest/gtest.h>

#include <string>

using platform::LevelsOf;
using platform::LevelToPulse;
using platform::PulseToLevel;
using platform::VolumeFor;

namespace {

TEST(VolumeMapping, EveryLevelComesBackUnchanged) {
    pa_volume_t previous = 0;
    for (quint32 u = 0; u <= 65535; ++u) {
        const pa_volume_t v = LevelToPulse(static_cast<quint16>(u));
        ASSERT_EQ(PulseToLevel(v), u) << "level " << u << " sent as " << v;
        ASSERT_EQ(v, (quint64(u) * 65536 + 32767) / 65535) << "level " << u;
        if (u > 0) {
            ASSERT_GT(v, previous) << "level " << u;
        }
        previous = v;
    }
}

TEST(VolumeMapping, TheEndsAreSilenceAndNormalVolume) {
    EXPECT_EQ(LevelToPulse(0), PA_VOLUME_MUTED);
    EXPECT_EQ(LevelToPulse(65535), PA_VOLUME_NORM);
    EXPECT_EQ(LevelToPulse(60000), 60001u); // the loudest alarm level
    EXPECT_EQ(PulseToLevel(PA_VOLUME_MUTED), 0);
    EXPECT_EQ(PulseToLevel(PA_VOLUME_NORM), 65535);
}

TEST(VolumeMapping, AboveNormalReadsAsFullVolume) {
    for (pa_volume_t v : {PA_VOLUME_NORM + 1, PA_VOLUME_NORM * 3 / 2, PA_VOLUME_MAX}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(PulseToLevel(v), 65535);
    }
}

pa_channel_map map(const char* text) {
    pa_channel_map map;
    EXPECT_NE(pa_channel_map_parse(&map, text), nullptr) << text;
    return map;
}

pa_cvolume volumes(std::initializer_list<pa_volume_t> values) {
    pa_cvolume v;
    pa_cvolume_init(&v);
    for (pa_volume_t x : values)
        v.values[v.channels++] = x;
    return v;
}

struct MapCase {
    const char* map;
    std::initializer_list<pa_volume_t> device;
    quint16 left, right;
};

TEST(VolumeMapping, LeftAndRightFollowTheChannelMap) {
    const pa_volume_t a = LevelToPulse(50000), b = LevelToPulse(30000), c = LevelToPulse(10000);
    const MapCase cases[] = {
        {"front-left,front-right", {a, b}, 50000, 30000},
        {"front-right,front-left", {a, b}, 30000, 50000},
        {"mono", {a}, 50000, 50000},
        {"front-center", {b}, 30000, 30000},
        {"front-left,front-right,front-center,lfe,rear-left,rear-right",
         {a, b, c, c, c, c},
         50000,
         30000},
        {"front-left,front-right,rear-left,rear-right", {c, c, a, b}, 50000, 30000},
    };
    for (const MapCase& m : cases) {
        SCOPED_TRACE(m.map);
        const auto [left, right] = LevelsOf(volumes(m.device), map(m.map));
        EXPECT_EQ(left, m.left);
        EXPECT_EQ(right, m.right);
    }
}

TEST(VolumeMapping, ALevelPairGoesToTheSidesOfTheMap) {
    const pa_volume_t l = LevelToPulse(40000), r = LevelToPulse(20000);
    struct Case {
        const char* map;
        std::vector<pa_volume_t> expected;
    } const cases[] = {
        {"front-left,front-right", {l, r}},
        {"mono", {l}}, // a channel of neither side takes the louder level
        {"front-left,front-right,front-center,lfe,side-left,side-right", {l, r, l, l, l, r}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const pa_cvolume v = VolumeFor(map(c.map), 40000, 20000);
        ASSERT_EQ(v.channels, c.expected.size());
        for (unsigned i = 0; i < v.channels; ++i)
            EXPECT_EQ(v.values[i], c.expected[i]) << "channel " << i;
        const auto [left, right] = LevelsOf(v, map(c.map));
        EXPECT_EQ(left, 40000);
        EXPECT_EQ(right, std::string(c.map) == "mono" ? 40000 : 20000);
    }
}

} // namespace
