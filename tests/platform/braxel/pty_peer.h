// A scripted ccTalk peer on the master side of a pseudo-terminal pair: the
// link under test opens the slave side. For every request packet it receives
// the peer plays the next step of its script: optionally the local echo,
// then the step's chunks, each after its delay, or it closes the line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Chunk {
    std::chrono::milliseconds delay{0}; // after the request or the chunk before
    Bytes bytes;
};

struct Step {
    std::vector<Chunk> chunks; // none: silence
    bool hangUp = false;       // close the master side instead of answering
};

// One chunk sent at once.
Step Answer(Bytes bytes);
// Silence.
Step Silence();
Step HangUp();

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // Starts serving; the slave must be open by then.
    void Serve(std::vector<Step> script, bool echo);

    // Appends steps to a running script.
    void Append(Step step);

    Bytes Request(std::size_t i) const;
    std::size_t RequestCount() const;
    // When the peer read request i whole.
    std::chrono::steady_clock::time_point RequestTime(std::size_t i) const;
    // The longest wait before a write of the last step played (after the
    // request, or the write before), as the machine let the peer keep it.
    std::chrono::milliseconds LongestPause() const;

    // Deadline waits on what the peer has done.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    bool WaitForStepsDone(std::size_t n, std::chrono::milliseconds timeout) const;

private:
    void Run(bool echo);
    void Play(const Bytes& request, bool echo);
    bool Pause(std::chrono::milliseconds delay);
    void Write(const Bytes& bytes);

    int master_ = -1;
    std::string slavePath_;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    std::vector<Step> script_;
    std::vector<Bytes> requests_;
    std::vector<std::chrono::steady_clock::time_point> requestTimes_;
    std::chrono::milliseconds longestPause_{0};
    std::size_t stepsDone_ = 0;
};
