#pragma once

#include "bricks/framework/ViewCaptures.h"
#include "bricks/walls/Wall.h"

#include <QUrl>

#include <memory>

namespace varnelle {

class Assembly;

// The rounded panel under the tag editor of "change tag" while a GPS tag is edited: this action writes
// raw GPS values only, and the maker's geotagging application does more. Its button opens that
// application's page in the browser. Knows nothing of the action that places it.
class GeovantInvitationCard : public Wall {
    Q_OBJECT
public:
    explicit GeovantInvitationCard(const QRect &frame = QRect(), QWidget *parent = nullptr);
    ~GeovantInvitationCard() override;

    // The geotagging application's page (of the maker's product table).
    static const QUrl &learnMoreURL();
    // Its name, as the card's text gives it.
    static QString productName();
    const ViewCaptures &captures() const { return V; }

signals:
    // The card's size changed (its text wraps differently at another width).
    void frameChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContent();

    ViewCaptures V;
    std::shared_ptr<Assembly> m_assembly;
};

} // namespace varnelle
