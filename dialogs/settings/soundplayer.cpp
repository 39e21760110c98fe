/*
 * A compact player widget with a Play and a Stop button for one local sound file. Open and Close
 * only record the file name and pass it on to a QMediaPlayer when one already exists. Play creates
 * the audio output and the player on first use and hands them the stored name. Both buttons follow
 * one rule, enabled widget and an open file, which updateButtons applies after every file change
 * and every enabled change.
 */
#include "dialogs/settings/soundplayer.h"

#include <QAudioOutput>
#include <QEvent>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

namespace vel {

TSoundPlayer::TSoundPlayer(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_play = new QToolButton(this);
  m_play->setObjectName("btplay");
  m_play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  m_stop = new QToolButton(this);
  m_stop->setObjectName("btstop");
  m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  layout->addWidget(m_play);
  layout->addWidget(m_stop);
  connect(m_play, &QToolButton::clicked, this, &TSoundPlayer::Play);
  connect(m_stop, &QToolButton::clicked, this, &TSoundPlayer::Stop);
  // No file is open yet, so both buttons start disabled.
  updateButtons();
}

TSoundPlayer::~TSoundPlayer() = default;

void TSoundPlayer::Open(const QString& File) {
  if (File.isEmpty()) {
    Close();
    return;
  }
  // Opening the same file again returns before Stop, so a sound that is playing goes on.
  if (File == m_file) return;
  Stop();
  m_file = File;
  // Without a player only m_file changes; Play passes it on when it creates the player.
  if (m_player) m_player->setSource(QUrl::fromLocalFile(m_file));
  updateButtons();
}

void TSoundPlayer::Close() {
  Stop();
  m_file.clear();
  // An empty URL makes the player drop the old file.
  if (m_player) m_player->setSource(QUrl());
  updateButtons();
}

void TSoundPlayer::Play() {
  if (m_file.isEmpty()) return;
  if (!m_player) {
    // m_output is declared before m_player, so members are destroyed in reverse order and the
    // player goes before the output it uses.
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    m_player->setSource(QUrl::fromLocalFile(m_file));
  }
  m_player->play();
}

void TSoundPlayer::Stop() {
  if (m_player) m_player->stop();
}

void TSoundPlayer::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The buttons' state depends on the widget's own enabled state, so it is recomputed here.
  if (e->type() == QEvent::EnabledChange) updateButtons();
}

void TSoundPlayer::updateButtons() {
  m_play->setEnabled(isEnabled() && IsOpen());
  m_stop->setEnabled(isEnabled() && IsOpen());
}

}  // namespace vel
