#pragma once

#include "support/PulseServer.h"
#include "support/SoundQueue.h"
#include "system/Sound.h"

#include <gtest/gtest.h>

namespace testing_support {

// A suite of tests against one private PulseAudio server, started before the suite's
// first test and ended after its last. Each test ends with the server running and nothing
// playing.
class PulseServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new PulseServer;
        startError_.clear();
        if (!server_->Start())
            startError_ = server_->Error();
    }
    static void TearDownTestSuite() {
        StopPlayback();
        DrainSound();
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(server_->Running()) << startError_.toStdString(); }
    void TearDown() override {
        server_->Resume();
        StopPlayback();
        DrainSound(); // nothing of this test reaches the next
    }

    static inline PulseServer* server_ = nullptr;
    static inline QString startError_;
};

} // namespace testing_support
