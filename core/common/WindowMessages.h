#pragma once

#include <cstdint>

#include "platform/GuiDispatcher.h"

namespace tervane {

// The program's window messages, with the values the routing tables use.
enum : unsigned {
    UM_DEVICES_REPLACED = WM_APP + 100,
    UM_INSTALL_LIST_CHANGED = WM_APP + 101,
    UM_GROUPS_CHANGED = WM_APP + 102,
    UM_PAGE_NOTIFY = WM_APP + 103,
    UM_FORM_COMMAND = WM_APP + 104,
    UM_VIEW_STATE = WM_APP + 105,
    UM_ERROR_RAISED = WM_APP + 106,
    UM_ATTACH_OBJECT = WM_APP + 107,
    UM_TABLE_UPDATE = WM_APP + 108,
    UM_LOGGER_INFO = WM_APP + 109,
    UM_CONFIG_CHANGED = WM_APP + 110,
    UM_LOG_SHOW = WM_APP + 110,  // to the status-log frame itself
    UM_SETTINGS_CHANGED = WM_APP + 111,
    UM_STATUS_ITEM = WM_APP + 111,  // to the status-log frame itself
    UM_ALARMS_CHANGED = WM_APP + 112,
    UM_INSTALL_STEP = WM_APP + 120,
    UM_PROPEDIT_BEGIN_EDIT = WM_APP + 778,
};

// Window commands (UM_FORM_COMMAND wParam).
enum : int {
    FC_SHOW_MAIN = 1,
    FC_HIDE_MAIN = 2,
    FC_SHOW_INSTALL = 3,
    FC_HIDE_INSTALL = 4,
    FC_SHOW_SPLASH = 5,
    FC_HIDE_SPLASH = 6,
    FC_TERMINATE = 7,
    FC_SHOW_TAB = 8,
    FC_VISUAL_SHOW = 9,
    FC_VISUAL_HIDE = 10,
};

// Object hand-over (UM_ATTACH_OBJECT wParam).
enum : int {
    AO_PARAMS = 1,
    AO_MEASURE_LOG = 2,
    AO_CHART_THREAD = 3,
    AO_REPORT_THREAD = 4,
};

// UM_VIEW_STATE wParam: high word the page, low word view * 16 + state.
// Named enum types so that a code cannot be built with its parts swapped.
enum TViewPage : int { VIEW_PAGE_REPORT = 1, VIEW_PAGE_CURRENT = 2 };
enum TViewKind : int { VIEW_TABLE = 0, VIEW_CHART = 1, VIEW_ERRORS = 2 };
enum TViewStateKind : int { VS_RESET = 0, VS_EMPTY = 1, VS_BUSY = 2, VS_READY = 3, VS_HIDDEN = 4 };

constexpr std::intptr_t ViewStateCode(TViewPage page, TViewKind view, TViewStateKind state) {
    return std::intptr_t((unsigned(page) & 0xFFFFu) << 16 |
                         (unsigned(view * 16 + state) & 0xFFFFu));
}

struct TViewStateParts {
    TViewPage page;
    TViewKind view;
    TViewStateKind state;
};

// Any wParam reads back; parts outside the named values simply match no case.
constexpr TViewStateParts ReadViewState(std::intptr_t wParam) {
    const auto bits = static_cast<std::uintptr_t>(wParam);
    return {TViewPage((bits >> 16) & 0xFFFFu), TViewKind((bits & 0xFFFFu) / 16),
            TViewStateKind(bits & 0xFu)};
}

}  // namespace tervane
