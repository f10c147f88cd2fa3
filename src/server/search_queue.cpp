#include "server/search_queue.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace qb {

namespace {

std::string seconds(std::chrono::milliseconds share) {
  std::ostringstream text;
  text << static_cast<double>(share.count()) / 1000;
  return text.str();
}

}  // namespace

SearchQueue::SearchQueue(boost::asio::any_io_executor executor, Limits limits)
    : limits_(limits), timer_(std::move(executor)) {}

SearchQueue::Ticket SearchQueue::enter(Begin begin) {
  if (waiting_.size() >= limits_.waiting) return 0;
  const Ticket ticket = ++last_;
  waiting_.emplace_back(ticket, std::move(begin));
  fill();
  share();
  return ticket;
}

void SearchQueue::leave(Ticket ticket) {
  if (running_.erase(ticket) == 0) {
    std::erase_if(waiting_, [ticket](const auto& w) { return w.first == ticket; });
  }
  fill();
  share();
}

void SearchQueue::stalled(Ticket ticket) {
  const auto found = running_.find(ticket);
  if (found == running_.end()) return;
  found->second.stalled = true;
  share();
}

void SearchQueue::flush() {
  while (!waiting_.empty()) {
    auto [ticket, begin] = std::move(waiting_.front());
    waiting_.pop_front();
    begin(ticket);
  }
}

void SearchQueue::fill() {
  while (running_.size() < limits_.slots && !waiting_.empty()) {
    auto [ticket, begin] = std::move(waiting_.front());
    waiting_.pop_front();
    // The slot is taken before the search begins: a search that ends (or
    // is refused) at once leaves it inside begin().
    running_[ticket] = Running{std::chrono::steady_clock::now(), nullptr};
    GiveWay giveWay = begin(ticket);
    const auto found = running_.find(ticket);
    if (found == running_.end()) continue;
    if (!giveWay) {
      running_.erase(found);
    } else {
      found->second.giveWay = std::move(giveWay);
    }
  }
}

void SearchQueue::share() {
  timer_.cancel();
  // As many give way as wait, those whose clients read nothing first, then
  // the longest running. A search asked ends later, through leave().
  size_t asked = 0;
  for (const auto& [ticket, search] : running_) asked += search.asked ? 1 : 0;
  if (waiting_.size() <= asked) return;
  size_t needed = waiting_.size() - asked;
  for (auto& [ticket, search] : running_) {
    if (needed == 0) return;
    if (search.asked || !search.giveWay || !search.stalled) continue;
    search.asked = true;
    --needed;
    search.giveWay("its client was not reading, and others were waiting");
  }
  const auto now = std::chrono::steady_clock::now();
  auto next = std::chrono::steady_clock::time_point::max();
  for (auto& [ticket, search] : running_) {
    if (needed == 0) break;
    if (search.asked || !search.giveWay) continue;
    const auto due = search.began + limits_.fairShare;
    if (due <= now) {
      search.asked = true;
      --needed;
      search.giveWay("other searches were waiting after " + seconds(limits_.fairShare) + " s");
    } else {
      next = std::min(next, due);
    }
  }
  if (needed == 0 || next == std::chrono::steady_clock::time_point::max()) return;
  timer_.expires_at(next);
  timer_.async_wait([this](boost::system::error_code error) {
    if (!error) share();
  });
}

}  // namespace qb
