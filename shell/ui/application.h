// The application object: owns the forms and the application window, runs
// the message loop and shows exceptions in the error box.
//
// The application window is the program's one task-bar entry: a window of
// no size, captioned with the application title, that owns every form. So
// the forms get no entries of their own, and the program minimises and
// restores as a whole through that entry.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "form.h"

namespace ui {

class Application {
 public:
  Application() = default;
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Loads the common controls and makes the application window.
  void Initialize();

  // Builds a form owned by the application, hidden, and runs its creation
  // handler (an exception from the handler is shown and creation goes on;
  // one from building the window itself passes to the caller).
  template <class FormType, class... Arguments>
  FormType& CreateForm(Arguments&&... arguments);
  // The same for the main form, whose closing ends the program.
  template <class FormType, class... Arguments>
  FormType& CreateMainForm(Arguments&&... arguments);

  // Shows the main form with the start-up show command (normal, maximised,
  // or minimised until the player first restores the program), then
  // dispatches messages until the main form is closed.
  void Run(int showCommand);
  // Dispatches the messages already waiting, then returns.
  void ProcessMessages();
  // Ends the message loop.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Hides the forms and minimises the program to its task-bar entry.
  void Minimise();
  // Called as the main form is about to become visible by any route: runs
  // its show handler first if it has not run yet.
  void MainFormShowing();

  // Shows the exception being handled in the error box. Call inside a catch.
  void HandleException() noexcept;

  // The executable's name, shortened and lowered (see ApplicationTitle).
  std::wstring Title() const;
  HWND Handle() const { return window_; }
  Form* MainForm() const { return mainForm_; }

  // One message through the forms' keyboard handling (Tab) and on to its window.
  void Dispatch(MSG& message);

 private:
  template <class Owner>
  friend LRESULT CALLBACK OwnedWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  template <class FormType, class... Arguments>
  FormType& AddForm(Arguments&&... arguments);
  void Restore(int mainFormShowCommand);
  void ShowMainForm(int showCommand);
  void ShowException(std::string_view utf8Message) noexcept;
  bool IsFormWindow(HWND window) const;

  HWND window_ = nullptr;
  std::vector<std::unique_ptr<Form>> forms_;
  Form* mainForm_ = nullptr;
  bool terminated_ = false;
  bool minimised_ = false;
  bool mainFormShowPending_ = false;  // its show handler has not run yet
  std::vector<HWND> hiddenByMinimise_;
};

template <class FormType, class... Arguments>
FormType& Application::AddForm(Arguments&&... arguments) {
  auto form = std::make_unique<FormType>(*this, std::forward<Arguments>(arguments)...);
  FormType& created = *form;
  forms_.push_back(std::move(form));
  return created;
}

template <class FormType, class... Arguments>
FormType& Application::CreateForm(Arguments&&... arguments) {
  FormType& form = AddForm<FormType>(std::forward<Arguments>(arguments)...);
  form.RunCreateHandler();
  return form;
}

template <class FormType, class... Arguments>
FormType& Application::CreateMainForm(Arguments&&... arguments) {
  FormType& form = AddForm<FormType>(std::forward<Arguments>(arguments)...);
  mainForm_ = &form;
  mainFormShowPending_ = true;
  form.RunCreateHandler();
  return form;
}

}  // namespace ui
