// TSoundPlayer: the small media player of the folder options page, showing only Play and
// Stop. It is given a sound file (or closed); the player itself is made on the first Play,
// so a page that never plays opens no audio device. Failures to play are ignored.
// GUI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QToolButton;

namespace vel {

class TSoundPlayer : public QWidget {
  Q_OBJECT

 public:
  explicit TSoundPlayer(QWidget* parent = nullptr);
  ~TSoundPlayer() override;

  // Gives the player a file (an empty name closes it).
  void Open(const QString& File);
  void Close();
  const QString& File() const { return m_file; }
  bool IsOpen() const { return !m_file.isEmpty(); }

  void Play();
  void Stop();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void updateButtons();

  QToolButton* m_play;
  QToolButton* m_stop;
  QString m_file;
  std::unique_ptr<QAudioOutput> m_output;
  std::unique_ptr<QMediaPlayer> m_player;
};

}  // namespace vel
