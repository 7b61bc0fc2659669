// SPDX-License-Identifier: MIT
#include "sim/transfer_connection.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ipv4_text.h"
#include "sim/sim_clock.h"

namespace qmb::sim {
namespace {

// One recv takes at most 64 KiB, the size of the stack buffer Read uses.
constexpr size_t kReadChunk = 64 * 1024;
// EndTransfer appends this single byte to out_ to tell the sender its body was taken.
constexpr uint8_t kCompletionByte = 0x01;

}  // namespace

TransferConnection::TransferConnection(int fd, uint32_t address, const BoxConfig& box,
                                       const TransferReceiver::Challenge& challenge,
                                       const std::vector<uint8_t>& extra, BodySink sink, int64_t now)
    : fd_(fd),
      address_(address),
      faults_(box.faults),
      receiver_(box.password, challenge),
      sink_(std::move(sink)),
      phase_(faults_.shortChallenge ? Phase::Idle : Phase::Response) {
    // With shortChallenge only the first 200 of the 256 bytes go out, and the connection starts in
    // Idle, so no response is ever checked.
    const size_t challengeBytes = faults_.shortChallenge ? kShortChallengeBytes : challenge.size();
    out_.assign(challenge.begin(), challenge.begin() + static_cast<ptrdiff_t>(challengeBytes));
    if (faults_.extraChallengeBytes) out_.insert(out_.end(), extra.begin(), extra.end());
    // With challengeInPieces only 40 bytes are released now and OnTime releases 40 more every 25
    // ms. For a 256-byte challenge, releases happen at 0, 25, 50, 75, 100, 125 and 150 ms, and the
    // last one adds 16 bytes. Without the fault, everything is released at once and nextPieceAt_
    // is kNever.
    released_ = faults_.challengeInPieces ? kChallengePiece : out_.size();
    nextPieceAt_ = faults_.challengeInPieces ? now + kChallengePiecePauseMs : kNever;
}

TransferConnection::~TransferConnection() {
    if (fd_ >= 0) close(fd_);
}

short TransferConnection::Events() const {
    short events = 0;
    // Signal only writes and Finished polls for nothing. While a slow-reader pause runs, POLLIN is
    // left out, so the received bytes stay in the socket.
    const bool reading = phase_ == Phase::Response || phase_ == Phase::Body || phase_ == Phase::Idle;
    if (reading && readPausedUntil_ == 0) events |= POLLIN;
    if (sent_ < released_) events |= POLLOUT;
    return events;
}

void TransferConnection::OnEvents(short revents, int64_t now) {
    // Reading first: after a reset the bytes that came before it are still
    // waiting, and only a read takes them before the error shows.
    if (phase_ != Phase::Finished && (revents & (POLLIN | POLLERR | POLLHUP))) Read(now);
    if (phase_ != Phase::Finished && sent_ < released_ && (revents & (POLLOUT | POLLERR | POLLHUP))) Write();
}

void TransferConnection::OnTime(int64_t now) {
    if (phase_ == Phase::Finished) return;
    if (readPausedUntil_ != 0 && readPausedUntil_ <= now) readPausedUntil_ = 0;
    // This releases the next piece of the challenge. Once everything is released, nextPieceAt_
    // becomes kNever, so this does not run again.
    if (nextPieceAt_ <= now) {
        released_ = std::min(out_.size(), released_ + kChallengePiece);
        nextPieceAt_ = released_ < out_.size() ? now + kChallengePiecePauseMs : kNever;
    }
    // Quiet means nothing came: bytes already waiting arrived during the
    // gap while this loop was busy with other connections, or did not run.
    if (phase_ == Phase::Body && now - lastData_ >= kQuietGapMs && BytesWaiting() > 0) Read(now);
    // Silence of kQuietGapMs since the last body bytes ends the transfer. For example, with
    // lastData_ at 1000, any OnTime at 1300 or later ends it.
    if (phase_ == Phase::Body && now - lastData_ >= kQuietGapMs) EndTransfer(now);
}

int TransferConnection::BytesWaiting() const {
    int waiting = 0;
    // A failing ioctl counts as nothing waiting, so OnTime then goes straight to ending the
    // transfer.
    return ioctl(fd_, FIONREAD, &waiting) == 0 ? waiting : 0;
}

int64_t TransferConnection::NextDue() const {
    if (phase_ == Phase::Finished) return kNever;
    int64_t due = nextPieceAt_;
    if (readPausedUntil_ != 0) due = std::min(due, readPausedUntil_);
    // The quiet-gap deadline is folded in with the piece and pause times, so the loop wakes in
    // time to end the body.
    if (phase_ == Phase::Body) due = std::min(due, lastData_ + kQuietGapMs);
    return due;
}

void TransferConnection::Read(int64_t now) {
    const bool slow = faults_.slowReader && phase_ == Phase::Body;
    uint8_t buffer[kReadChunk];
    // slowReader reads body bytes 1 KiB at a time and then stops polling for 20 ms. The response
    // is still read at full size.
    const ssize_t n = recv(fd_, buffer, slow ? kSlowReadBytes : sizeof buffer, 0);
    // These errors mean nothing is readable yet, so the connection stays as it is.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n == 0) {
        // The sender closed: whatever body came is all there is.
        if (phase_ == Phase::Body) sink_(address_, receiver_.body(), now);
        Finish();
        return;
    }
    if (n < 0) {
        // A reset: the sender abandoned the body. The last complete one stays.
        if (phase_ == Phase::Body) LogDiscarded(errno);
        Finish();
        return;
    }
    Take(buffer, static_cast<size_t>(n), now);
    // phase_ is checked again because Take may have finished the connection, after a wrong
    // response or a mid-body reset.
    if (slow && phase_ == Phase::Body) readPausedUntil_ = now + kSlowReadPauseMs;
}

void TransferConnection::LogDiscarded(int error) const {
    std::fprintf(stderr, "qmb520-boxsim: %s: connection ended by %s after %zu body bytes; body discarded\n",
                 net::FormatIpv4(address_).c_str(),
                 std::strerror(error), receiver_.body().size());
}

void TransferConnection::Take(const uint8_t* data, size_t length, int64_t now) {
    if (phase_ == Phase::Response) {
        // The 16-byte response may arrive split over several reads. Bytes past it in the same read
        // are the start of the body and fall through below.
        const size_t n = std::min(length, sizeof response_ - responseBytes_);
        std::memcpy(response_ + responseBytes_, data, n);
        responseBytes_ += n;
        if (responseBytes_ < sizeof response_) return;
        if (!receiver_.ResponseValid(response_)) {
            Finish();  // a wrong password gets no word, only the closed connection
            return;
        }
        phase_ = Phase::Body;
        lastData_ = now;
        data += n;
        length -= n;
    }
    if (phase_ != Phase::Body || length == 0) return;
    receiver_.TakeBody(data, length);
    lastData_ = now;
    // resetMidBody aborts once 16 KiB of body has been taken. The body taken so far never reaches
    // the sink.
    if (faults_.resetMidBody && receiver_.body().size() >= kResetAfterBytes) Reset();
}

void TransferConnection::Write() {
    // Only the released part of out_ is offered. MSG_NOSIGNAL keeps a closed peer from raising
    // SIGPIPE.
    const ssize_t n = send(fd_, out_.data() + sent_, released_ - sent_, MSG_NOSIGNAL);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Finish();
        return;
    }
    sent_ += static_cast<size_t>(n);
    // Once the completion byte has gone, the connection closes. In other phases, finishing the
    // challenge leaves it open.
    if (phase_ == Phase::Signal && sent_ == out_.size()) Finish();
}

void TransferConnection::EndTransfer(int64_t now) {
    sink_(address_, receiver_.body(), now);
    // noCompletion leaves the connection in Idle without the byte, so only the sender's close ends
    // it.
    if (faults_.noCompletion) {
        phase_ = Phase::Idle;
        return;
    }
    out_.push_back(kCompletionByte);
    // This releases all of out_, including any challenge pieces not yet sent, and stops the piece
    // timer.
    released_ = out_.size();
    nextPieceAt_ = kNever;
    phase_ = Phase::Signal;
}

// Closing with a zero linger time sends a reset instead of the usual end.
void TransferConnection::Reset() {
    // Sets l_onoff to 1 and l_linger to 0.
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Finish();
}

void TransferConnection::Finish() {
    // fd_ is set to -1, so a later Finish or the destructor does not close the descriptor a second
    // time.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    phase_ = Phase::Finished;
}

}  // namespace qmb::sim
