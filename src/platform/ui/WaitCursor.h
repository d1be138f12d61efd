// The wait cursor over the application while a long step runs (a query, a sort, preparing
// pages). Nested guards keep it until the outermost ends; without a GUI application it does
// nothing. Modal boxes shown meanwhile take the normal arrow again (ArrowWhileWaiting).
#pragma once

class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FSet = false;
};

// While a wait cursor shows, puts the arrow on top for a box or a dialog the user must answer.
class TArrowWhileWaiting {
public:
    TArrowWhileWaiting();
    ~TArrowWhileWaiting();
    TArrowWhileWaiting(const TArrowWhileWaiting&) = delete;
    TArrowWhileWaiting& operator=(const TArrowWhileWaiting&) = delete;

private:
    bool FSet = false;
};
