/*
 * Checks the packing of page, view and state into one message number, and its unpacking, against
 * literal values. The literals fix the layout itself, so a change made alike to both directions
 * still fails.
 */
#include "core/common/WindowMessages.h"

#include <gtest/gtest.h>

namespace tervane {
namespace {

// Every code the report and current-chart threads send, with the number the
// main window and the pages expect on the wire.
TEST(ViewStateCode, PacksAndReadsBackEveryCodeTheThreadsSend) {
    // The state sits in the lowest hex digit, the view in the next and the page from bit 16 up:
    // 0x20013 is page 2, view 1, state 3.
    const struct {
        TViewPage page;
        TViewKind view;
        TViewStateKind state;
        std::intptr_t wire;
    } cases[] = {
        {VIEW_PAGE_REPORT, VIEW_TABLE, VS_RESET, 0x10000},
        {VIEW_PAGE_REPORT, VIEW_TABLE, VS_BUSY, 0x10002},
        {VIEW_PAGE_REPORT, VIEW_TABLE, VS_READY, 0x10003},
        {VIEW_PAGE_REPORT, VIEW_CHART, VS_BUSY, 0x10012},
        {VIEW_PAGE_REPORT, VIEW_CHART, VS_READY, 0x10013},
        {VIEW_PAGE_CURRENT, VIEW_TABLE, VS_RESET, 0x20000},
        {VIEW_PAGE_CURRENT, VIEW_TABLE, VS_READY, 0x20003},
        {VIEW_PAGE_CURRENT, VIEW_TABLE, VS_HIDDEN, 0x20004},
        {VIEW_PAGE_CURRENT, VIEW_CHART, VS_EMPTY, 0x20011},
        {VIEW_PAGE_CURRENT, VIEW_CHART, VS_BUSY, 0x20012},
        {VIEW_PAGE_CURRENT, VIEW_CHART, VS_READY, 0x20013},
        {VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_BUSY, 0x20022},
        {VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_READY, 0x20023},
        {VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_HIDDEN, 0x20024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.wire);
        EXPECT_EQ(ViewStateCode(c.page, c.view, c.state), c.wire);
        // Unpacks the literal, not the packed result, so each direction is tested independently.
        const TViewStateParts parts = ReadViewState(c.wire);
        EXPECT_EQ(parts.page, c.page);
        EXPECT_EQ(parts.view, c.view);
        EXPECT_EQ(parts.state, c.state);
    }
    // Also requires the packing to work at compile time.
    static_assert(ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_READY) == 0x20023);
}

}  // namespace
}  // namespace tervane
