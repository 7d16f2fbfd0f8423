/*
 * Exercises a channel whose two ends are separate objects, made together by make_channel, or by
 * make_waitable_channel when the receiver also needs a descriptor to poll. What send puts in comes
 * out through try_recv, recv or recv_until, as either a value or a RecvError. Moving an end into a
 * scoped local releases it, and the tests watch what the other end then sees.
 */
#include "link/channel.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace vek {
namespace {

using namespace std::chrono_literals;

// Looks with get_if, so a result holding a value gives false instead of an exception. T cannot be
// deduced through the nested type, so callers name it.
template <typename T>
bool holds(const typename Receiver<T>::Received& result, RecvError error) {
  const auto* got = std::get_if<RecvError>(&result);
  return got && *got == error;
}

// The zero time-out makes poll report the state of this moment without waiting.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(Channel, DeliversInOrderAndReportsDisconnectionOnlyWhenDrained) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_FALSE(sender.send(1));
  EXPECT_FALSE(sender.send(2));
  { auto gone = std::move(sender); }
  EXPECT_EQ(std::get<int>(receiver.try_recv()), 1);
  EXPECT_EQ(std::get<int>(receiver.recv_until(std::chrono::steady_clock::now() + 1s)), 2);
  EXPECT_TRUE(holds<int>(receiver.try_recv(), RecvError::disconnected));
  EXPECT_TRUE(holds<int>(receiver.recv(), RecvError::disconnected));
}

TEST(Channel, EmptyAndTimedOutWhileASenderLives) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_TRUE(holds<int>(receiver.try_recv(), RecvError::empty));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(holds<int>(receiver.recv_until(start + 50ms), RecvError::timed_out));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(Channel, SendAfterReceiverIsGoneHandsTheValueBack) {
  auto [sender, receiver] = make_channel<std::string>();
  EXPECT_FALSE(sender.send("queued"));
  { auto gone = std::move(receiver); }
  auto back = sender.send("late");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "late");
}

TEST(Channel, ReleasingTheReceiverDestroysWhatIsStillQueued) {
  auto payload = std::make_shared<int>(7);
  auto [sender, receiver] = *make_waitable_channel<std::shared_ptr<int>>();
  EXPECT_FALSE(sender.send(payload));
  EXPECT_FALSE(sender.send(payload));
  // The test's own pointer and the two queued copies make 3.
  EXPECT_EQ(payload.use_count(), 3);
  { auto gone = std::move(receiver); }
  EXPECT_EQ(payload.use_count(), 1);
}

TEST(Channel, DisconnectionWakesAWaitingReceiverBeforeItsDeadline) {
  auto [sender, receiver] = make_channel<int>();
  // The copy is a second sender: one goes after about 20 ms, the other about 20 ms later, long
  // before the 10 s deadline.
  auto copy = sender;
  std::thread releaser([s = std::move(sender), c = std::move(copy)]() mutable {
    std::this_thread::sleep_for(20ms);
    { auto first = std::move(s); }
    std::this_thread::sleep_for(20ms);
    { auto last = std::move(c); }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(holds<int>(receiver.recv_until(start + 10s), RecvError::disconnected));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  releaser.join();
}

TEST(Channel, ValuesCrossThreadsInOrder) {
  auto [sender, receiver] = make_channel<int>();
  constexpr int kCount = 20000;
  std::thread producer([s = std::move(sender)]() mutable {
    for (int i = 0; i < kCount; ++i) EXPECT_FALSE(s.send(int{i}));
  });
  for (int expected = 0; expected < kCount; ++expected) {
    auto result = receiver.recv();
    ASSERT_EQ(std::get<int>(result), expected);
  }
  producer.join();
  // The sender lived in the thread's lambda, gone after the join, so recv reports disconnection
  // instead of blocking.
  EXPECT_TRUE(holds<int>(receiver.recv(), RecvError::disconnected));
}

TEST(Channel, ReadinessDescriptorIsReadableExactlyWhileValuesAreQueued) {
  auto [sender, receiver] = *make_waitable_channel<int>();
  ASSERT_GE(receiver.readiness_fd(), 0);
  EXPECT_FALSE(readable(receiver.readiness_fd()));
  sender.send(1);
  sender.send(2);
  EXPECT_TRUE(readable(receiver.readiness_fd()));
  // Takes one of the two values; the descriptor must stay readable until the second is taken too.
  receiver.try_recv();
  EXPECT_TRUE(readable(receiver.readiness_fd()));
  receiver.try_recv();
  EXPECT_FALSE(readable(receiver.readiness_fd()));
}

}  // namespace
}  // namespace vek
