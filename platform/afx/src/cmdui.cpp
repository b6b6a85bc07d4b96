// Command states: the menu-item form of CmdUI and the update of a popup's
// items.
#include <afx/menu.h>
#include <afx/wnd.h>

namespace afx {

using namespace win;

void CmdUI::Enable(BOOL on) {
    // Set even without a menu, so that DoUpdate knows a handler has decided the state and does not
    // override it.
    m_bEnableChanged = TRUE;
    if (!m_hMenu) return;
    EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CmdUI::SetCheck(int check) {
    if (!m_hMenu) return;
    CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
}

void CmdUI::SetText(LPCSTR text) {
    if (!m_hMenu || text == nullptr) return;
    // ModifyMenuA replaces the item's flags along with its text, so the grayed, disabled and
    // checked bits are read first and passed back in.
    const UINT state =
        GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    ModifyMenuA(m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
}

BOOL CmdUI::DoUpdate(Wnd* target, BOOL disableIfNoHandler) {
    if (target == nullptr) return FALSE;
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    // With no update handler and no call to Enable, the result of the CN_COMMAND query decides:
    // FALSE grays the item.
    if (!handled && disableIfNoHandler && !m_bEnableChanged)
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this));
    return handled;
}

void Wnd::OnInitMenuPopup(Menu* popup, UINT, BOOL sysMenu) {
    if (sysMenu || popup == nullptr) return;
    CmdUI ui;
    ui.m_hMenu = popup->m_hMenu;
    ui.m_nIndexMax = UINT(popup->GetMenuItemCount());
    // The bound is reread from ui on each pass but the items are not recounted, so a handler that
    // adds or removes items must keep m_nIndexMax in step.
    for (UINT i = 0; i < ui.m_nIndexMax; ++i) {
        const UINT id = popup->GetMenuItemID(int(i));
        if (id == 0 || id == UINT(-1)) continue;  // a separator or a submenu
        ui.m_nID = id;
        ui.m_nIndex = i;
        ui.DoUpdate(this, TRUE);
    }
}

}  // namespace afx
