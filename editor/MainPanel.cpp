#include "editor/MainPanel.h"

namespace trv::gui
{
MainPanel::MainPanel (trv::TravulonProcessor& p) : processor (p) {}

MainPanel::~MainPanel() = default;
} // namespace trv::gui
