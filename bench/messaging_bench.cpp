// Costs of the message paths every component uses: routing, posting and cross-thread sends.
#include "foundation/message_router.h"
#include "platform/win/win.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace win;

namespace {

constexpr unsigned int kMessage = WM_USER + 1;

class CountingTarget : public CMessageTarget {
 public:
  // Subscribes to kMessage alone, with direct delivery, so the routing benchmark times that one
  // path.
  MessageSubscriptions GetSubscriptions() override { return {{kMessage, DELIVERY_DIRECT}}; }
  int OnRoutedMessage(unsigned int, WPARAM, LPARAM) override { return ++count; }
  int count = 0;
};

HWND MakeAnsweringWindow() {
  WNDCLASSW windowClass;
  windowClass.lpszClassName = L"TgBenchWindow";
  windowClass.lpfnWndProc = [](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    return message == kMessage ? static_cast<LRESULT>(wParam) : 0;
  };
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"TgBenchWindow", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
}

void BM_RouteToDirectSubscribers(benchmark::State& state) {
  CMessageRouter router;
  // Held by pointer so that the addresses given to the router stay put when the vector grows.
  std::vector<std::unique_ptr<CountingTarget>> targets;
  for (int i = 0; i < state.range(0); ++i) {
    targets.push_back(std::make_unique<CountingTarget>());
    router.AddTarget(targets.back().get());
  }
  for (auto _ : state) benchmark::DoNotOptimize(router.RouteMessage(kMessage, 0, 0));
  // The targets are destroyed before the router, being declared after it, so they are taken out of
  // it first.
  for (auto& target : targets) router.RemoveTarget(target.get());
}
BENCHMARK(BM_RouteToDirectSubscribers)->Arg(1)->Arg(10);

void BM_PostAndGetOnOneThread(benchmark::State& state) {
  HWND hwnd = MakeAnsweringWindow();
  MSG msg;
  for (auto _ : state) {
    // Posting first means the get on this same thread finds a message waiting; the dispatch then
    // returns wParam, here 1.
    PostMessageW(hwnd, kMessage, 1, 0);
    GetMessageW(&msg, nullptr, 0, 0);
    benchmark::DoNotOptimize(DispatchMessageW(&msg));
  }
  DestroyWindow(hwnd);
}
BENCHMARK(BM_PostAndGetOnOneThread);

void BM_SendToAnotherThread(benchmark::State& state) {
  HWND hwnd = nullptr;
  HANDLE ready = CreateEventW(TRUE, FALSE, nullptr);
  DWORD threadId = 0;
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        // A window's messages are handled on the thread that made it, so making it here is what
        // forces the later sends to cross threads.
        hwnd = MakeAnsweringWindow();
        // Signalled only once hwnd is set, so the benchmark thread can read it after its wait.
        SetEvent(ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyWindow(hwnd);
        return 0;
      },
      &threadId);
  WaitForSingleObject(ready, INFINITE);
  // Blocks until the other thread's window procedure has answered, so an iteration is a full round
  // trip.
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(hwnd, kMessage, 1, 0));
  // WM_QUIT makes GetMessageW return 0, which ends the loop and lets the thread destroy its own
  // window.
  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  // The thread uses this function's locals by reference, so it must end before they go.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(ready);
}
BENCHMARK(BM_SendToAnotherThread);

}  // namespace

BENCHMARK_MAIN();
