// The application object: owns the forms, runs the message loop and shows
// exceptions in the error box.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"

namespace ui {

class TApplication {
 public:
  void Initialize();

  // Builds a form; the first one built becomes the main form. Its creation
  // handler runs here; an exception from the handler is shown and creation
  // goes on, one from building the window itself passes to the caller.
  template <class Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    TForm& created = *form;
    forms_.push_back(std::move(form));
    if (!mainForm_) mainForm_ = &created;
    created.DoCreate();
  }

  // Shows the main form with the start-up show command, then dispatches
  // messages until the main form is closed.
  void Run(int showCommand);
  // Dispatches the messages already waiting, then returns.
  void ProcessMessages();
  // Ends the message loop.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Shows the exception being handled in the error box. Call inside a catch.
  void HandleException() noexcept;
  void ShowException(std::string_view utf8Message) noexcept;

  // The executable's name, shortened and lowered (see ApplicationTitle).
  std::wstring Title() const;
  TForm* MainForm() const { return mainForm_; }

  // One message through the forms' keyboard handling (Tab) and on to its window.
  void Dispatch(MSG& message);

 private:
  bool IsFormWindow(HWND window) const;

  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

extern TApplication Application;

}  // namespace ui
