// A sequence of glow passes of a real show, for the benchmarks: the frame and its record before
// the first pass, and after each pass what the plot wrote into the frame.
#pragma once

#include "platform/frame_record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The sequence the glow benchmarks time: 1,000 passes from 10 s of virtual time into a scripted run,
// when bursts fly and the greeting's trails fade.
constexpr double SHOW_SEQUENCE_FROM = 10.0;
constexpr int32_t SHOW_SEQUENCE_PASSES = 1000;

struct PlotWrite {
    uint32_t word;
    uint32_t value;
};

struct ShowSequence {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> start;
    std::unique_ptr<FrameRecord> startRecord = std::make_unique<FrameRecord>();
    std::vector<size_t> writesEnd;   // per pass, where its writes end in `writes`
    std::vector<PlotWrite> writes;
    std::vector<uint32_t> end;       // the frame after the last pass's writes; empty when the run ended early
};

// Starts a scripted run of the show without samples (each missing one is reported and skipped):
// fresh display, sound and particles, `presentCost` seconds of virtual time per hand-off, and the
// key that ends the title at `titleKeyAt`.
void StartScriptedShow(double presentCost, double titleKeyAt);
// Runs the started show until it ends or its present callback ends it (by throwing ProgramEnded),
// then drops the callback.
void RunScriptedShow();

// Runs the show through the scripted display and keeps `passes` passes from `fromSeconds` of
// virtual time on. At each hand-off the frame is compared with the previous one after a glow
// pass: what differs is what the plot wrote.
ShowSequence CaptureShowSequence(double fromSeconds, int32_t passes);

// Replays the sequence on `frame` and `record`: `pass` before each pass's writes, which go into
// the frame and its record. True when the replay ends on the show's own last frame.
template <typename Pass>
bool ReplayShowSequence(const ShowSequence& sequence, std::vector<uint32_t>& frame, FrameRecord& record, Pass pass) {
    frame = sequence.start;
    record = *sequence.startRecord;
    size_t write = 0;
    for (const size_t end : sequence.writesEnd) {
        pass(frame.data(), record);
        for (; write < end; ++write) {
            frame[sequence.writes[write].word] = sequence.writes[write].value;
            MarkWrittenWord(record, sequence.writes[write].word);
        }
    }
    return frame == sequence.end;
}
