#pragma once
#include <string>

#include "performance/PollingLoop.h"

namespace velkaro {

class TForm1;

// What the keyboard loop and the mouse keys see of the main window: its
// focus, its on-screen keys, its note list and its close.
class FormLoopHost final : public LoopHost {
public:
    explicit FormLoopHost(TForm1& form) : form_(form) {}

    bool EditorsFocused() override;
    bool NotesFocused() override;
    void FocusOctaveSlider() override;
    void FocusNotes() override;
    void LowerPanels(int vk) override;
    void RaisePanels(int vk) override;
    void MakeLastEntryCurrent() override;
    void AppendEntry(const std::string& entry) override;
    void SelectLastEntry() override;
    void InvokeDeleteCurrent() override;
    void RequestClose() override;
    bool OwnUiHasKeyboard() override;

private:
    TForm1& form_;
};

}  // namespace velkaro
