/*
 * Runs a background thread that accepts connections on a loopback listening socket and plays one
 * queued script on each connection, on that same thread, so connections are served strictly one
 * after another. The static factories build step_t values and addScript queues them. serve pops
 * one script per accept, runScript hands each step to runStep, and runStep sends bytes, receives
 * through receiveMessage, polls a condition or runs an action. The shared state (scripts,
 * counters, received messages, failures, stop flag) sits under mutex_, and each change is followed
 * by notify_all on changed_ so the wait* methods re-check their predicates. The destructor sets
 * stop_ and writes a byte to the wake pipe, which waitReadable polls beside every descriptor, so
 * blocked polls return before the join.
 */
#include "scriptedPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using clock_t_ = std::chrono::steady_clock;

// Returns the milliseconds left until the deadline, clamped at 0 once it has passed, so the result
// can go straight into poll; callers also read 0 as "expired".
int msLeft(clock_t_::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_t_::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

scriptedPeer_t::step_t scriptedPeer_t::send(bytes_t message)
{
    step_t step;
    step.kind = step_t::send_e;
    step.pieces.push_back(std::move(message));
    return step;
}

// Copies the string's characters as raw bytes, with no terminating null.
scriptedPeer_t::step_t scriptedPeer_t::send(const std::string& message)
{
    return send(bytes_t(message.begin(), message.end()));
}

// Each piece becomes its own send, and runStep pauses pauseMs before every piece after the first,
// so n pieces get n-1 pauses.
scriptedPeer_t::step_t scriptedPeer_t::sendPieces(std::vector<bytes_t> pieces, std::uint32_t pauseMs)
{
    step_t step;
    step.kind = step_t::send_e;
    step.pieces = std::move(pieces);
    step.pauseMs = pauseMs;
    return step;
}

// With the default null test, receiveMessage ends the message at a gapMs silence instead of at a
// test that accepts it.
scriptedPeer_t::step_t scriptedPeer_t::receive(completeness_t complete)
{
    step_t step;
    step.kind = step_t::receive_e;
    step.complete = std::move(complete);
    return step;
}

scriptedPeer_t::step_t scriptedPeer_t::waitFor(std::function<bool()> condition)
{
    step_t step;
    step.kind = step_t::waitFor_e;
    step.condition = std::move(condition);
    return step;
}

scriptedPeer_t::step_t scriptedPeer_t::run(std::function<void(int fd)> action)
{
    step_t step;
    step.kind = step_t::run_e;
    step.action = std::move(action);
    return step;
}

// runScript handles close_e and reset_e itself and ends the script there, so steps placed after
// either one never run.
scriptedPeer_t::step_t scriptedPeer_t::close()
{
    step_t step;
    step.kind = step_t::close_e;
    return step;
}

scriptedPeer_t::step_t scriptedPeer_t::reset()
{
    step_t step;
    step.kind = step_t::reset_e;
    return step;
}

// Port 0 lets the kernel pick a free port, which getsockname reads back into address. On any
// failure the constructor records a failure and returns without starting the thread, leaving port_
// at 0.
scriptedPeer_t::scriptedPeer_t(std::uint32_t stepTimeoutMs, std::uint32_t gapMs, const char* listenAddress)
    : stepTimeoutMs_(stepTimeoutMs), gapMs_(gapMs)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, listenAddress, &address.sin_addr);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The || chain stops at the first call that fails, so the errno in the failure message belongs
    // to that call.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fail("cannot listen: errno " + std::to_string(errno));
        return;
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last because serve needs both listenFd_ and the wake pipe to be ready.
    thread_ = std::thread([this] { serve(); });
}

// stop_ is set under the lock so that stopping() sees it. The pipe byte wakes any poll in
// waitReadable, including waitFor's 2 ms polls and the pauses between pieces. The join has to come
// before heldFds_ is read, because the thread appends to heldFds_ without the lock.
scriptedPeer_t::~scriptedPeer_t()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (wakePipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    // Connections that had no script, or whose script ended without close or reset, stay open
    // until here, so the client sees them as alive for the whole test.
    for (int fd : heldFds_)
        ::close(fd);
    for (int fd : {listenFd_, wakePipe_[0], wakePipe_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Scripts are used first in, first out, one per accepted connection, so a script must be added
// before its connection is accepted; a connection accepted with an empty queue is only held open.
void scriptedPeer_t::addScript(script_t script)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scripts_.push_back(std::move(script));
    }
    changed_.notify_all();
}

int scriptedPeer_t::acceptedCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

bool scriptedPeer_t::waitAccepted(int count, std::uint32_t ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for with a predicate returns the predicate's final value, so false means the count was
    // not reached within ms.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return accepted_ >= count; });
}

bool scriptedPeer_t::waitScriptsDone(std::uint32_t ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // scriptsRunning_ covers the time after serve has popped a script and before it has finished,
    // so an empty queue alone does not count as done.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return scripts_.empty() && scriptsRunning_ == 0; });
}

bool scriptedPeer_t::waitReceived(std::size_t count, std::uint32_t ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return received_.size() >= count; });
}

std::vector<scriptedPeer_t::bytes_t> scriptedPeer_t::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> scriptedPeer_t::failures() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

bool scriptedPeer_t::stopping() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

void scriptedPeer_t::fail(const std::string& what)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.push_back(what);
    }
    changed_.notify_all();
}

// Polls fd together with the wake pipe's read end, and EINTR restarts the poll with the full ms
// again. A wake byte makes the call return false even when fd is also readable, and since nothing
// drains the pipe, every call after that returns false at once. With fd -1, poll ignores that
// entry, which turns the call into a sleep of ms that stop can interrupt.
bool scriptedPeer_t::waitReadable(int fd, int ms)
{
    pollfd set[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    for (;;) {
        const int r = ::poll(set, 2, ms);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && set[1].revents == 0 && set[0].revents != 0;
    }
}

// The 1000 ms bound makes the loop re-check stopping() about once a second even if no wake byte
// arrives.
void scriptedPeer_t::serve()
{
    while (!stopping()) {
        if (!waitReadable(listenFd_, 1000))
            continue;
        // A failed accept is skipped and the loop goes back to polling.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Each message goes out at once, as the machines server sends it.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        script_t script;
        bool haveScript = false;
        {
            // accepted_ counts every connection, with or without a script, and the script is taken
            // in the same locked block, so acceptedCount and the queue agree.
            std::lock_guard<std::mutex> lock(mutex_);
            ++accepted_;
            if (!scripts_.empty()) {
                script = std::move(scripts_.front());
                scripts_.pop_front();
                haveScript = true;
                ++scriptsRunning_;
            }
        }
        changed_.notify_all();
        if (haveScript) {
            // The script runs on the accept thread itself, so the next connection waits in the
            // backlog until this script ends.
            runScript(fd, script);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --scriptsRunning_;
            }
            changed_.notify_all();
        } else {
            heldFds_.push_back(fd);
        }
    }
}

// Stops at the first close, reset or failed step. A failure records the step's zero-based index,
// so a failing third step is reported as "step 2 failed".
void scriptedPeer_t::runScript(int fd, const script_t& script)
{
    int open = fd;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const step_t& step = script[i];
        if (step.kind == step_t::close_e || step.kind == step_t::reset_e) {
            if (step.kind == step_t::reset_e) {
                // SO_LINGER switched on with a zero timeout makes close send RST instead of FIN
                // and drop any unsent data.
                const linger abort{1, 0};
                ::setsockopt(open, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            ::close(open);
            open = -1;
            break;
        }
        if (!runStep(open, step)) {
            fail("step " + std::to_string(i) + " failed");
            break;
        }
    }
    // A script that did not close its connection leaves it open until the destructor.
    if (open >= 0)
        heldFds_.push_back(open);
}

bool scriptedPeer_t::runStep(int fd, const step_t& step)
{
    switch (step.kind) {
    case step_t::send_e:
        for (std::size_t i = 0; i < step.pieces.size(); ++i) {
            // The pause waits only on the wake pipe, so a stopping peer cuts it short and then
            // keeps sending.
            if (i > 0 && step.pauseMs > 0) {
                // The pause is a quiet line, not a condition: it is what splits the message.
                waitReadable(-1, static_cast<int>(step.pauseMs));
            }
            const bytes_t& piece = step.pieces[i];
            std::size_t done = 0;
            // send may write only part of a piece, so done advances until the whole piece is out.
            // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
            while (done < piece.size()) {
                const ssize_t n = ::send(fd, piece.data() + done, piece.size() - done, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
        }
        return true;
    case step_t::receive_e: {
        bytes_t message;
        if (!receiveMessage(fd, step.complete, message))
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(std::move(message));
        }
        changed_.notify_all();
        return true;
    }
    case step_t::waitFor_e: {
        // The condition is checked before any wait, then about every 2 ms until stepTimeoutMs_
        // runs out or stop is set.
        const auto deadline = clock_t_::now() + std::chrono::milliseconds(stepTimeoutMs_);
        while (!step.condition()) {
            if (stopping() || msLeft(deadline) == 0)
                return false;
            waitReadable(-1, 2);
        }
        return true;
    }
    // run_e always succeeds; the action gets the raw descriptor and handles its own errors.
    case step_t::run_e:
        step.action(fd);
        return true;
    // These cases are not reached through runScript, which handles both kinds before calling
    // runStep.
    case step_t::close_e:
    case step_t::reset_e:
        return true;
    }
    return false;
}

// Appends reads from a 64 KiB stack buffer. With a test, it succeeds only when the test accepts
// the bytes, and a timeout, EOF or error fails it. Without a test, any non-empty message ended by
// a gapMs silence, EOF or error succeeds. With gapMs 50, two bursts 30 ms apart form one message,
// and bursts 80 ms apart leave the second burst for the next receive step.
bool scriptedPeer_t::receiveMessage(int fd, const completeness_t& complete, bytes_t& message)
{
    const auto deadline = clock_t_::now() + std::chrono::milliseconds(stepTimeoutMs_);
    std::uint8_t chunk[65536];
    for (;;) {
        // Before the first byte: up to the step's time-out; after it, either
        // until the message is complete or until the line is quiet for the gap.
        const int wait = message.empty() || complete ? msLeft(deadline) : static_cast<int>(gapMs_);
        // The deadline is fixed when the step starts, so with a test the whole message must arrive
        // within stepTimeoutMs_, not just its first byte.
        if (!waitReadable(fd, wait))
            return !message.empty() && !complete;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !message.empty() && !complete;
        message.insert(message.end(), chunk, chunk + n);
        // The test sees the whole buffer after each read, so it must reject prefixes; bytes past
        // the message's end that came in the same read stay in this message.
        if (complete && complete(message))
            return true;
    }
}
