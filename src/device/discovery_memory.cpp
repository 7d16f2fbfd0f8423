/*
 * Keeps one record per board, where each answer sets the next ask that due() later checks; a board
 * without a record is due at once.
 */
#include "device/discovery_memory.hpp"

#include <algorithm>
#include <iterator>

namespace vek {

void DiscoveryMemory::forget_all_but(const std::vector<CandidatePort>& listed) {
  std::erase_if(records_, [&](const auto& record) {
    return std::find(listed.begin(), listed.end(), record.first) == listed.end();
  });
}

bool DiscoveryMemory::due(const CandidatePort& port, Clock::time_point now) const {
  const auto found = records_.find(port);
  if (found == records_.end()) return true;
  return !not_a_vek(port) && now >= found->second.next_ask;
}

void DiscoveryMemory::answered(const CandidatePort& port, Answered answer, Clock::time_point now) {
  Record& record = records_[port];
  if (answer == Answered::vek) {
    record = Record{};
    return;
  }
  // Silence leaves this count alone, so otherwise, nothing, otherwise still reaches two.
  if (answer == Answered::otherwise) ++record.answered_otherwise;
  // Taken before the count rises: the first vain ask waits 500 ms, the fourth and later 3000 ms,
  // the index being capped at 3.
  const auto pause = std::min<std::size_t>(static_cast<std::size_t>(record.asked_in_vain), std::size(kUnansweredPauses) - 1);
  ++record.asked_in_vain;
  record.next_ask = now + kUnansweredPauses[pause];
}

bool DiscoveryMemory::not_a_vek(const CandidatePort& port) const {
  const auto found = records_.find(port);
  return found != records_.end() && found->second.answered_otherwise >= kOpensAnsweredOtherwise;
}

}  // namespace vek
