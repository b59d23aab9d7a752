#pragma once

#include "bricks/controls/ChoiceControls.h"
#include "bricks/variables/StraightVariable.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace varnelle {

// The two pop-ups with which the user picks, for images and for movies, which embedded date an action
// reads (source) or writes (destination). The action pushes its stored modes in with setImageMode and
// setMovieMode when it becomes current; every store, also one of the same value, is reported back
// through the client callbacks, so the action's parameters and the pop-ups stay equal.
class EmbeddedDatePicker : public QObject {
    Q_OBJECT
public:
    enum class Kind { source, destination };
    struct Client {
        std::function<void(qint64)> setImageMode;
        std::function<void(qint64)> setMovieMode;
    };

    // `defaultMovieMode`: what a stored movie mode outside the range is shown (and reported) as.
    EmbeddedDatePicker(Kind kind, qint64 defaultMovieMode, Client client, QObject *parent = nullptr);
    ~EmbeddedDatePicker() override;

    // Image modes are read with their migration (a source 5 is 3, a destination 4 is 1, anything else out
    // of range is the first mode).
    void setImageMode(qint64 raw);
    void setMovieMode(qint64 raw);
    qint64 imageMode() const { return m_imageMode->value(); }
    qint64 movieMode() const { return m_movieMode->value(); }

    // The picker's view, made on first use; owned by whoever places it.
    QWidget *view();
    PopUpButtonBrick *imagePopUp() const { return m_imagePopUp; }
    PopUpButtonBrick *moviePopUp() const { return m_moviePopUp; }

private:
    Kind m_kind;
    qint64 m_defaultMovieMode;
    Client m_client;
    std::shared_ptr<StraightVariable<qint64>> m_imageMode;
    std::shared_ptr<StraightVariable<qint64>> m_movieMode;
    QPointer<QWidget> m_view;
    QPointer<PopUpButtonBrick> m_imagePopUp;
    QPointer<PopUpButtonBrick> m_moviePopUp;
};

} // namespace varnelle
