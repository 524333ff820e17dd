#pragma once

#include <QObject>
#include <memory>

#include "config/AlarmStActionsU.h"

class QSoundEffect;

namespace tervane {

// The alarm sound on Qt Multimedia; lives on the GUI thread.
class TSoundEffectPlayer : public QObject, public ISoundPlayer {
    Q_OBJECT
  public:
    explicit TSoundEffectPlayer(QObject* parent = nullptr);
    ~TSoundEffectPlayer() override;

    bool Ready() const override;
    bool PlayLooped(const QString& fileName) override;
    void Stop() override;
    bool IsPlaying() const override;
    // The file last given to play.
    QString Source() const;

  private:
    QSoundEffect* effect_;  // child of this object
    QString file_;
};

}  // namespace tervane
