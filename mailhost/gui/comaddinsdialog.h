// Tools > COM Add-ins: the add-ins of the host's registry, each checked while it is
// connected. OK connects the newly checked ones and disconnects the unchecked ones through
// the host runner (the same loader and OnConnection / OnDisconnection as at start and quit)
// and keeps the choice for the next start (LoadBehavior). UI thread only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

namespace mailhost {

class HostRunner;

class ComAddinsDialog final : public QDialog {
  Q_OBJECT

 public:
  ComAddinsDialog(HostRunner& runner, QWidget* parent = nullptr);

  // Connects and disconnects as checked; false (the problems shown, the dialog kept open)
  // when an add-in could not be connected.
  bool apply();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fill();
  void showDetails();

  HostRunner& m_runner;
  QListWidget* m_list = nullptr;
  QLabel* m_location = nullptr;
  QLabel* m_behavior = nullptr;
  QLabel* m_problems = nullptr;
  std::vector<std::string> m_progIds;  // by row
};

}  // namespace mailhost
