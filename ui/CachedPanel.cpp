/*
 * Paints the card only where no editor page does it.
 */
#include "ui/CachedPanel.h"

#include "ui/EditorRoot.h"

namespace qn::ui
{

void CachedPanel::paint(juce::Graphics& g)
{
    if (dynamic_cast<EditorRoot*>(getParentComponent()) == nullptr)
        paintCard(g);
}

} // namespace qn::ui
