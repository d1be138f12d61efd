// "Localizar produto": a search box over the reference products and the list of those that
// match, refreshed as the user types (a burst of keys gives one search, of the latest text).
// Up and Down move in the list, Enter (or a double-click) takes the product, Esc closes.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/productsearch/ProductCatalog.h"

class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class TProductResultsModel;

class TProductSearchDialog : public QDialog {
public:
    explicit TProductSearchDialog(const TProductCatalog& catalog, QWidget* parent = nullptr);
    ~TProductSearchDialog() override;

    QLineEdit* SearchBox() const { return FSearch; }
    QTableView* Results() const { return FResults; }
    QLabel* CountLabel() const { return FCount; }
    // The search for the box's present text, at once (the box's edits run it a moment later).
    void SearchNow();
    // The codes listed, in their order.
    std::vector<int32_t> ListedCodes() const;
    // The product taken with Enter or a double-click; none when the dialog was closed.
    std::optional<int32_t> ChosenCode() const { return FChosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take();
    const TProductCatalog& FCatalog;
    QLineEdit* FSearch;
    QTableView* FResults;
    QLabel* FCount;
    QTimer* FPending;
    TProductResultsModel* FModel;
    std::optional<int32_t> FChosen;
};
