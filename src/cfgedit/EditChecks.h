#pragma once
// The checks that OK and Apply make before anything is written: a value
// the user typed that the amplifier must not get is shown, named in a
// message, and stops the apply (nothing written, the editor stays open).

class EditConfig;

namespace cfgedit {

// The edited address, port, mask and gateway (EditConfigKeyNetBannerPages.cpp).
bool NetworkEditsWritable(EditConfig& editor);
// The edited ATU settings per bin, 1 to 31 each (ABcc.cpp).
bool PerBinEditsWritable(EditConfig& editor);
// No threshold field emptied by the user (EditConfigThresholdsPage.cpp).
bool ThresholdEditsWritable(EditConfig& editor);

inline bool EditsWritable(EditConfig& editor)
{
    return NetworkEditsWritable(editor) && PerBinEditsWritable(editor) && ThresholdEditsWritable(editor);
}

} // namespace cfgedit
