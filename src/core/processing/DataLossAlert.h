#pragma once

namespace varnelle {

// Asks the user to confirm an action that rewrites the contents of the files, before a run. The question
// can be turned off for good with its check box, but only by going on with OK: a user who stops is asked
// again next time.
class DataLossAlert {
public:
    static constexpr const char *showDataLossWarningDialogKey = "showDataLossWarningDialog";

    static DataLossAlert &shared();

    // Main thread. True to go on (the question is turned off, or the user chose OK); false to stop, which
    // is also what Return and Escape choose. Without a main window nothing is shown and the answer is true.
    bool show();

private:
    DataLossAlert() = default;
};

} // namespace varnelle
