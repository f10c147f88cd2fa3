// Who searches next, so that no client holds the searches while others
// wait: at most `slots` searches run, and up to `waiting` more wait their
// turn, first come first served. For each one waiting, one search gives
// way (it stops and answers with its likeliest so far): one whose client
// takes nothing of its stream at once, else the oldest once it has run for
// `fairShare`.
// A request that finds the queue full is refused (503).
//
// Every member is used on the server's network thread.
#ifndef QB_SERVER_SEARCH_QUEUE_H_
#define QB_SERVER_SEARCH_QUEUE_H_

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace qb {

class SearchQueue {
 public:
  struct Limits {
    size_t slots = 2;
    size_t waiting = 8;
    std::chrono::milliseconds fairShare{2000};
  };
  // Stops a running search early, saying why.
  using GiveWay = std::function<void(const std::string& reason)>;
  using Ticket = uint64_t;
  // Starts the search whose turn has come; null when none started (it was
  // refused), which frees its slot at once.
  using Begin = std::function<GiveWay(Ticket)>;

  SearchQueue(boost::asio::any_io_executor executor, Limits limits);
  SearchQueue(const SearchQueue&) = delete;
  SearchQueue& operator=(const SearchQueue&) = delete;

  // Begins now, or later when a slot frees; 0 when the queue is full (then
  // `begin` is never called).
  [[nodiscard]] Ticket enter(Begin begin);
  // The search has ended, or the one waiting is no longer wanted.
  void leave(Ticket ticket);
  // The running search's client takes nothing of what it is sent.
  void stalled(Ticket ticket);
  // Begins every search still waiting at once, so that each is refused
  // (the searches refuse once the server stops).
  void flush();

  [[nodiscard]] size_t running() const { return running_.size(); }
  [[nodiscard]] size_t waiting() const { return waiting_.size(); }
  [[nodiscard]] const Limits& limits() const { return limits_; }

 private:
  struct Running {
    std::chrono::steady_clock::time_point began;
    GiveWay giveWay;
    bool stalled = false;
    bool asked = false;  // to give way
  };

  // Starts waiting searches while slots are free.
  void fill();
  // While searches wait, asks those past their share to give way, and wakes
  // when the next one will be.
  void share();

  const Limits limits_;
  boost::asio::steady_timer timer_;
  Ticket last_ = 0;
  std::map<Ticket, Running> running_;
  std::deque<std::pair<Ticket, Begin>> waiting_;
};

}  // namespace qb

#endif  // QB_SERVER_SEARCH_QUEUE_H_
