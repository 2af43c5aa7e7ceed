#pragma once
// The launcher's modal dialog over a dimmed backdrop, as the What's new window and the
// patch-notes popup draw it: centred, a fixed content width, a soft shadow, and the two ways
// of dismissing it from outside its controls (a click on the backdrop, Escape).

#include <string>

namespace whats_new {

class Modal {
public:
    // Opens the modal `name` (an ImGui window name, unique per dialog) on its first frame and
    // begins it `content_width` wide; check `open()` before drawing into it. `fill`: the
    // window's colour and border (IM_COL32 packing); 0 gives the dialogs' own.
    Modal(const std::string& name, float content_width, unsigned int fill = 0);
    ~Modal();
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

    bool open() const { return open_; }
    // A click on the backdrop or Escape while this is the topmost modal, in this frame.
    bool dismissed() const;
    // Closes the modal at the end of this frame (after a dismissal or a button).
    void close() { closing_ = true; }

private:
    bool open_ = false;
    bool closing_ = false;
    int pushed_vars_ = 0;
    int pushed_colors_ = 0;
};

// Takes the modal `name` off ImGui's popup stack when its owner stopped drawing it.
void forget_modal(const std::string& name);

} // namespace whats_new
