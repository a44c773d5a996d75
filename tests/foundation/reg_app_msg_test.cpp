/*
 * Checks how message names are turned into numbers. The program's own names go through a registry
 * shared by the whole process, which counts up from 5024 in order of registration; a few others
 * are numbered by the system from 0xC000 up. Tests that need an empty registry use the
 * FreshRegistry fixture, which deletes the shared instance and afterwards registers the program's
 * names again. The AppMessages tests rely on that, since they compare constants with the live
 * registry.
 */
#include "foundation/reg_app_msg.h"
#include "foundation/app_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Tests that start from an empty registry put the program's numbering back afterwards, so
// that the shared constants and the registry agree again for later tests.
class FreshRegistry : public ::testing::Test {
 protected:
  // No new registry is made here. The first registration in a test creates it, with numbering back
  // at 5024.
  void SetUp() override { CRegAppMsg::DeleteInstance(); }
  // The names must go in again in list order, because a number depends on nothing but the
  // position.
  void TearDown() override {
    CRegAppMsg::DeleteInstance();
    for (const std::string& name : AppMessageNames()) RegisterAppMessage(name);
  }
};

}  // namespace

TEST_F(FreshRegistry, NumbersDistinctNamesInRegistrationOrder) {
  struct Case {
    std::string name;
    unsigned int expected;
  };
  // Repeated names use up no number: eight rows hold six distinct names, numbered 5024 to 5029.
  // The explicit length 5 keeps the zero byte and the x after it in the name.
  const std::vector<Case> cases{
      {"zep.first", 5024},
      {"zep.second", 5025},
      {"zep.first", 5024},  // the same name again, from another place
      {"ZEP.FIRST", 5026},  // case matters
      {"", 5027},           // an empty name is a name like any other
      {std::string("zep\0x", 5), 5028},
      {"zep", 5029},  // not confused with the previous one's prefix
      {"zep.second", 5025},
  };
  for (const Case& c : cases) EXPECT_EQ(RegisterAppMessage(c.name), c.expected) << "'" << c.name << "'";
  EXPECT_TRUE(CRegAppMsg::GetInstance()->IsRegistered(5029));
  // 5030 would be the next number to be given out, and 5023 lies just below the first.
  EXPECT_FALSE(CRegAppMsg::GetInstance()->IsRegistered(5030));
  EXPECT_FALSE(CRegAppMsg::GetInstance()->IsRegistered(5023));
}

TEST_F(FreshRegistry, CreateInstanceKeepsAnExistingRegistry) {
  EXPECT_EQ(CRegAppMsg::CreateInstance(), 0);
  CRegAppMsg* first = CRegAppMsg::GetInstance();
  RegisterAppMessage("zep.kept");
  EXPECT_EQ(CRegAppMsg::CreateInstance(), 0);
  EXPECT_EQ(CRegAppMsg::GetInstance(), first);
  EXPECT_EQ(RegisterAppMessage("zep.kept"), 5024u);
}

TEST_F(FreshRegistry, ConcurrentRegistrationsAgree) {
  // The registry exists before any thread registers, as it does after static initialisation.
  CRegAppMsg::CreateInstance();
  // Sized before the threads start, so the references they hold stay valid and no two threads
  // write to the same vector.
  std::vector<std::vector<unsigned int>> seen(4);
  std::vector<std::thread> threads;
  for (auto& numbers : seen)
    threads.emplace_back([&numbers] {
      // Each thread goes through the 50 names four times, so a name is both new and already known
      // during the run.
      for (int i = 0; i < 200; ++i) numbers.push_back(RegisterAppMessage("zep.race." + std::to_string(i % 50)));
    });
  for (auto& t : threads) t.join();
  std::set<unsigned int> distinct;
  for (auto& numbers : seen) {
    // Which name gets which number varies from run to run, but all threads must see the same
    // number at the same position.
    EXPECT_EQ(numbers, seen[0]);
    distinct.insert(numbers.begin(), numbers.end());
  }
  // 50 distinct numbers with the lowest 5024 and the highest 5073 leave no room for a gap.
  EXPECT_EQ(distinct.size(), 50u);
  EXPECT_EQ(*distinct.begin(), 5024u);
  EXPECT_EQ(*distinct.rbegin(), 5024u + 49);
}

TEST(AppMessages, StartUpNumberingIsContiguousWithTheFixedFirstThree) {
  EXPECT_EQ(ZEP_TOOLBAR_PAGE_COMBO_EDIT_OK, 5024u);
  EXPECT_EQ(ZEP_BRIOTHREAD_MESSAGE, 5025u);
  EXPECT_EQ(ZEP_CONVERTAUDIOFILE_FILEPROGRESS, 5026u);
  const auto& names = AppMessageNames();
  EXPECT_EQ(names.size(), 205u);
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  // Registering a known name returns its number, so this compares list order with numbering: the
  // last of the 205 names has 5228. A name inserted in the middle shifts all later ones.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(RegisterAppMessage(names[i]), 5024u + i) << names[i];
  EXPECT_EQ(ZEP_DO_NAV_TO_ID_INTERNAL, RegisterAppMessage("zep.do.nav.to.id.internal"))
      << "registry-numbered, unlike zep.nav.to.id";
  // Windows takes the numbers for registered window messages from 0xC000 up, so the two kinds
  // cannot collide.
  EXPECT_LT(ZEP_THREAD_LOADBOOK, 0xC000u);
  EXPECT_STREQ(ZEP_COMMAND_HOSTDONE, "hostdone");
}

TEST(AppMessages, HelpProgramNamesAreNumberedByTheSystem) {
  // The order must follow SystemMessageNames, because the loop below pairs constants and names by
  // index.
  const unsigned int numbers[] = {ZEP_DO_HELP_HELLO,
                                  ZEP_DO_HELP_UPDATE_WINDOW_POS,
                                  ZEP_DO_HELP_UPDATE_WINDOW_STATE,
                                  ZEP_DO_HELP_SHOWWINDOW,
                                  ZEP_NAV_TO_ID,
                                  ZEP_DO_INITIAL_NAV};
  const auto& names = SystemMessageNames();
  ASSERT_EQ(names.size(), std::size(numbers));
  std::set<unsigned int> distinct;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_GE(numbers[i], 0xC000u) << names[i];
    EXPECT_EQ(win::RegisterWindowMessageA(names[i].c_str()), numbers[i]) << names[i];
    distinct.insert(numbers[i]);
  }
  EXPECT_EQ(distinct.size(), names.size());
}
