#pragma once
#include "tests/support/program_run.h"

#include <filesystem>
#include <memory>

// What the test's own sound server played, recorded from its null sink's
// monitor by parec (tests/support/with_sound_server.sh starts the server).
class SoundRecording {
public:
    // Starts recording into a file in `folder`.
    explicit SoundRecording(const std::filesystem::path& folder);
    bool started() const { return recorder_->started(); }
    // Ends the recording; true when parec ended as asked.
    bool stop();
    // Seconds of the recording (in hundredths) that hold sound above silence.
    double sounding_seconds() const;

private:
    std::filesystem::path file_;
    std::unique_ptr<ProgramRun> recorder_;
};

// Whether this process has a sound server of its own to play to.
bool has_test_sound_server();
