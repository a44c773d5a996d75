/*
 * Checks the playback queue and the command items it carries. The queue tests fill a CSynchQueue
 * through NewCommand, GetItems or Append, then compare either the popped state or the text that
 * Describe makes of the remaining entries. The last test works on CCommandInfoItem alone: its name
 * and value pairs, its text form and its copy constructor.
 */
#include <gtest/gtest.h>

#include "engine/synch/command_info_item.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_queue.h"
#include "synch_test_book.h"

namespace {

using synch_test::Describe;
using Lines = std::vector<std::string>;

// PopFront returns 0 when it removed an entry and 1 when the queue was already empty. The removed
// command stays readable through GetCurrentCommand until the next pop, and popping a text entry
// leaves no current command.
TEST(SynchQueueTest, PopFrontKeepsThePoppedCommandUntilTheNextPop) {
  CSynchQueue queue;
  EXPECT_EQ(queue.PopFront(), 1);
  EXPECT_EQ(queue.GetCurrentCommand(), nullptr);

  CTextInfoItem text;
  CCommandInfoItem* command = queue.NewCommand();
  ASSERT_NE(command, nullptr);
  command->SetCommand("play");
  // text is a local variable, so the queue must not free it when the entry is popped.
  queue.GetItems().emplace_back(&text, SQK_START);

  EXPECT_EQ(queue.PopFront(), 0);
  ASSERT_EQ(queue.GetCurrentCommand(), command);
  EXPECT_EQ(command->GetCommand(), "play") << "still alive after its pop";

  EXPECT_EQ(queue.PopFront(), 0);
  EXPECT_EQ(queue.GetCurrentCommand(), nullptr);
  EXPECT_EQ(queue.PopFront(), 1);
}

TEST(SynchQueueTest, AppendAtFrontReversesAtBackKeepsOrder) {
  CTextInfoItem a, b, c;
  a.SetId(L"A");
  b.SetId(L"B");
  c.SetId(L"C");
  CSynchQueue other;
  other.GetItems() = {{&a, SQK_STOP}, {&b, SQK_STOP}};

  CSynchQueue front;
  front.GetItems() = {{&c, SQK_START}};
  // With 1 the entries go in one by one at the front, so -A is pushed back by -B. With 0 they are
  // added at the end in their own order.
  EXPECT_EQ(front.Append(other, 1), 0);
  EXPECT_EQ(Describe(front), (Lines{"-B", "-A", "+C"}));

  CSynchQueue back;
  back.GetItems() = {{&c, SQK_START}};
  EXPECT_EQ(back.Append(other, 0), 0);
  EXPECT_EQ(Describe(back), (Lines{"+C", "-A", "-B"}));
  EXPECT_EQ(other.GetItems().size(), 2u);
}

TEST(SynchQueueTest, AppendedCommandsAreIndependentCopies) {
  auto source = std::make_unique<CSynchQueue>();
  CCommandInfoItem* original = source->NewCommand();
  original->SetCommand("hostdone");
  original->AddProperty(L"hostid", L"3");

  CSynchQueue target;
  target.Append(*source, 0);
  ASSERT_EQ(target.GetItems().size(), 1u);
  // This is a reference into the front entry, so copied and kind must not be used after the pop
  // below.
  const auto& [copied, kind] = target.GetItems().front();
  EXPECT_EQ(kind, SQK_COMMAND);
  EXPECT_NE(copied, original);

  // With the source gone, only a real copy can still give its name and properties.
  source.reset();
  EXPECT_EQ(Describe(target), (Lines{"hostdone hostid=3"}));
  target.PopFront();
  ASSERT_NE(target.GetCurrentCommand(), nullptr);
  EXPECT_EQ(target.GetCurrentCommand()->GetProperty(L"hostid"), L"3");
  target.Clear();
  EXPECT_EQ(target.GetCurrentCommand(), nullptr);
  EXPECT_TRUE(target.IsEmpty());
}

TEST(SynchQueueTest, CommandProperties) {
  CCommandInfoItem command;
  command.SetCommand("pause");
  command.AddProperty(L"listid", L"1");
  command.AddProperty(L"typeid", L"4");
  command.AddProperty(L"hostid", L"0");
  command.AddProperty(L"listid", L"9");

  EXPECT_EQ(command.GetPropertyCount(), 4);
  EXPECT_EQ(command.GetProperty(L"listid"), L"1") << "the first pair with the name";
  // Property names are matched with case, so HOSTID does not find hostid.
  EXPECT_EQ(command.GetProperty(L"HOSTID"), L"");
  EXPECT_EQ(command.GetProperty(L"missing"), L"");
  // Four pairs make 0 to 3 the valid indexes; outside them the result is an empty string.
  for (int index : {-1, 4, 100}) {
    EXPECT_EQ(command.GetPropertyName(index), L"") << index;
    EXPECT_EQ(command.GetPropertyValue(index), L"") << index;
  }
  EXPECT_EQ(command.GetPropertyName(1), L"typeid");
  EXPECT_EQ(command.GetPropertyValue(2), L"0");

  // Leaves out the repeated listid, to keep the expected line short. A tab follows the name and
  // each pair, and the line ends with CR LF.
  CCommandInfoItem shorter;
  shorter.SetCommand("pause");
  for (int i = 0; i < 3; ++i) shorter.AddProperty(command.GetPropertyName(i), command.GetPropertyValue(i));
  EXPECT_EQ(shorter.ToString(), "pause\t(listid, 1)\t(typeid, 4)\t(hostid, 0)\t\r\n");

  command.SetId(L"cmd");
  command.GetStructureBits().SetBit(5);
  CCommandInfoItem copy(command);
  EXPECT_EQ(copy.GetCommand(), "pause");
  EXPECT_EQ(copy.GetPropertyCount(), 4);
  EXPECT_EQ(copy.GetPropertyValue(3), L"9");
  EXPECT_EQ(copy.GetId(), L"cmd");
  EXPECT_TRUE(copy.GetStructureBits().IsSet(5));
}

}  // namespace
