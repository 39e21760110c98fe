/*
 * Stores the page context, which derived pages reach through Context().
 */
#include "dialogs/settings/settingspage.h"

namespace vel {

TSettingsPage::TSettingsPage(TSettingsPageContext& Context, QWidget* Parent)
    : QWidget(Parent), m_context(Context) {}

}  // namespace vel
