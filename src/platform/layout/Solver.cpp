/*
 * Solves linear equations and inequalities incrementally with the simplex method, keeping the
 * solved form in a tableau between calls. Adding a constraint turns it into a row, solves that row
 * for one symbol and substitutes the symbol everywhere else; removing one pivots its marker out.
 * Both leave the objective stale, to be minimized when suggestValue, isDetermined or
 * updateVariables next needs the optimum. Preferences become error symbols, weighed in one
 * objective row per priority. suggestValue shifts row constants and repairs them with dual pivots.
 * Results reach the variables only through updateVariables.
 */
#include "platform/layout/Solver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace varnelle::layout {

namespace {

// Ids are shared by all solvers in the process and start at 1, which leaves 0 for a constraint
// without data. They are atomic so that objects created on different threads still get distinct
// ids.
std::atomic<std::uint64_t> nextVariableId{1};
std::atomic<std::uint64_t> nextConstraintId{1};

// An absolute tolerance: coefficients and constants smaller than this count as rounding residue,
// and cells that small are dropped when terms are combined.
constexpr double epsilon = 1.0e-8;
inline bool nearZero(double value) { return std::fabs(value) < epsilon; }

std::string formatNumber(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Variables, expressions, constraints

struct Variable::Data {
    std::string name;
    double value = 0.0;
    std::uint64_t id = 0;
};

Variable::Variable() : Variable(std::string()) {}

Variable::Variable(std::string name) : m_data(std::make_shared<Data>())
{
    m_data->name = std::move(name);
    m_data->id = nextVariableId++;
}

const std::string &Variable::name() const { return m_data->name; }
double Variable::value() const { return m_data->value; }
// Const because it writes through the data pointer and leaves the handle itself unchanged;
// updateVariables stores results this way.
void Variable::setValue(double value) const { m_data->value = value; }
std::uint64_t Variable::id() const { return m_data->id; }

double Expression::value() const
{
    double result = m_constant;
    for (const Term &term : m_terms)
        result += term.coefficient * term.variable.value();
    return result;
}

Expression &Expression::add(const Variable &variable, double coefficient)
{
    m_terms.push_back({variable, coefficient});
    return *this;
}

Expression &Expression::add(double constant)
{
    m_constant += constant;
    return *this;
}

// Appends without merging, so a variable may occur in several terms. value() is correct with
// repeated terms; reduced() gathers them.
Expression &Expression::add(const Expression &other, double factor)
{
    for (const Term &term : other.m_terms)
        m_terms.push_back({term.variable, term.coefficient * factor});
    m_constant += other.m_constant * factor;
    return *this;
}

// Gathers the terms of each variable into one, keeping the order of first appearance. The search
// is linear for every term, which suits the short expressions of constraints.
Expression Expression::reduced() const
{
    Expression result(m_constant);
    for (const Term &term : m_terms) {
        auto same = std::find_if(result.m_terms.begin(), result.m_terms.end(),
                                 [&](const Term &t) { return t.variable == term.variable; });
        if (same != result.m_terms.end())
            same->coefficient += term.coefficient;
        else
            result.m_terms.push_back(term);
    }
    // Only exact zeros are dropped here, such as 1 - 1 from the same variable on both sides;
    // createRow skips those that are merely near zero.
    std::erase_if(result.m_terms, [](const Term &term) { return term.coefficient == 0.0; });
    return result;
}

Expression operator+(Expression a, const Expression &b) { return a.add(b, 1.0); }
Expression operator-(Expression a, const Expression &b) { return a.add(b, -1.0); }
Expression operator*(double factor, const Expression &e) { return Expression().add(e, factor); }
Expression operator*(const Expression &e, double factor) { return Expression().add(e, factor); }

struct Constraint::Data {
    Expression expression;
    RelationalOperator op = RelationalOperator::equal;
    double priority = Priority::required;
    std::string description;
    Describer describer;
    std::uint64_t id = 0;
};

// Moves everything to the left, so each constraint is stored as "expression op 0": x <= y + 5
// becomes x - y - 5 <= 0.
std::shared_ptr<Constraint::Data> Constraint::makeData(const Expression &lhs, RelationalOperator op,
                                                      const Expression &rhs, double priority)
{
    auto data = std::make_shared<Data>();
    data->expression = lhs - rhs;
    data->op = op;
    // Priorities above required are treated as required and negative ones as 0.
    data->priority = std::clamp(priority, 0.0, Priority::required);
    data->id = nextConstraintId++;
    return data;
}

Constraint::Constraint(const Expression &lhs, RelationalOperator op, const Expression &rhs, double priority,
                       std::string description)
{
    auto data = makeData(lhs, op, rhs, priority);
    data->description = std::move(description);
    m_data = std::move(data);
}

// Keeps a function instead of a text, so the description is built only when somebody asks for it.
Constraint::Constraint(const Expression &lhs, RelationalOperator op, const Expression &rhs, double priority,
                       Describer describer)
{
    auto data = makeData(lhs, op, rhs, priority);
    data->describer = std::move(describer);
    m_data = std::move(data);
}

const Expression &Constraint::expression() const { return m_data->expression; }
RelationalOperator Constraint::op() const { return m_data->op; }
double Constraint::priority() const { return m_data->priority; }
std::string Constraint::description() const
{
    // A describer takes precedence over the stored text and runs again on each call.
    return m_data->describer ? m_data->describer() : m_data->description;
}
std::uint64_t Constraint::id() const { return m_data ? m_data->id : 0; }

namespace {

// Uses the constraint's own description, or writes the stored form when that is empty. Terms x and
// -2*y with constant -5 and lessThanOrEqual give "x - 2*y - 5 <= 0 @750" at priority 750.
std::string describe(const Constraint &constraint)
{
    if (std::string description = constraint.description(); !description.empty())
        return description;
    std::ostringstream out;
    bool first = true;
    for (const Term &term : constraint.expression().terms()) {
        if (!first)
            out << (term.coefficient < 0 ? " - " : " + ");
        else if (term.coefficient < 0)
            out << "-";
        const double magnitude = std::fabs(term.coefficient);
        if (magnitude != 1.0)
            out << formatNumber(magnitude) << "*";
        // An unnamed variable is shown by its id, for example "v7".
        out << (term.variable.name().empty() ? "v" + std::to_string(term.variable.id()) : term.variable.name());
        first = false;
    }
    const double constant = constraint.expression().constant();
    // Still true here when there were no terms; the constant is then printed even if it is 0, so
    // the left side is not blank.
    if (first)
        out << formatNumber(constant);
    else if (constant != 0.0)
        out << (constant < 0 ? " - " : " + ") << formatNumber(std::fabs(constant));
    switch (constraint.op()) {
    case RelationalOperator::lessThanOrEqual: out << " <= 0"; break;
    case RelationalOperator::equal: out << " == 0"; break;
    case RelationalOperator::greaterThanOrEqual: out << " >= 0"; break;
    }
    out << " @" << formatNumber(constraint.priority());
    return out.str();
}

} // namespace

// The first line names the rejected constraint; the required constraints it collides with follow,
// one to an indented line. Without any, the text ends after the first line.
std::string Unsatisfiable::message() const
{
    std::string text = "Unable to satisfy the required constraint " + describe(constraint);
    if (involved.empty())
        return text;
    text += "; it conflicts with:";
    for (const Constraint &other : involved)
        text += "\n    " + describe(other);
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// The tableau

namespace {

// The type sets the values a symbol may take: an external may have either sign, slacks and errors
// must stay at or above zero, and a dummy stays at zero. The numbers must fit in the three low
// bits that typeOf reads.
enum class SymbolType : std::uint32_t { invalid = 0, external = 1, slack = 2, error = 3, dummy = 4 };

// A symbol's type lives in its low bits, so a row's cells need no side table.
using Symbol = std::uint32_t;
constexpr Symbol invalidSymbol = 0;
inline SymbolType typeOf(Symbol symbol) { return SymbolType(symbol & 7u); }

} // namespace

// Named rather than anonymous: Solver::Impl, a class with linkage, holds these.
namespace tableau {

// One row: constant + Σ coefficient × symbol, cells sorted by symbol.
class Row {
public:
    using Cell = std::pair<Symbol, double>;

    Row() = default;
    explicit Row(double constant) : m_constant(constant) {}

    double constant() const { return m_constant; }
    const std::vector<Cell> &cells() const { return m_cells; }

    double add(double value) { return m_constant += value; }

    // Returns 0 for a symbol the row does not hold, so callers need not test for presence first.
    double coefficientFor(Symbol symbol) const
    {
        auto it = find(symbol);
        return it != m_cells.end() && it->first == symbol ? it->second : 0.0;
    }

    // Adds to an existing cell or inserts a new one at its sorted place. Results near zero leave
    // no cell, since a remaining cell would make the row look as if it depended on the symbol.
    void insert(Symbol symbol, double coefficient)
    {
        auto it = find(symbol);
        if (it != m_cells.end() && it->first == symbol) {
            it->second += coefficient;
            if (nearZero(it->second))
                m_cells.erase(it);
        } else if (!nearZero(coefficient)) {
            m_cells.insert(it, {symbol, coefficient});
        }
    }

    // Adds coefficient × other; the symbols this row did not use before go to `added` when given.
    void insert(const Row &other, double coefficient, std::vector<Symbol> *added = nullptr)
    {
        // The constant is combined before the early return, because a row without cells can still
        // carry one.
        m_constant += other.m_constant * coefficient;
        if (other.m_cells.empty())
            return;
        // Merged in place from the back, into room made at the end for the symbols that are new to this
        // row: substitutions into long rows then neither allocate nor copy the row anew.
        std::size_t fresh = 0;
        // Counts the symbols found only in the other row by walking both sorted lists once; this
        // fixes the final size before anything moves.
        auto mine = m_cells.cbegin();
        for (const Cell &cell : other.m_cells) {
            while (mine != m_cells.cend() && mine->first < cell.first)
                ++mine;
            if (mine == m_cells.cend() || mine->first != cell.first)
                ++fresh;
        }
        const std::size_t oldSize = m_cells.size();
        // Example: this row holds s1:2, s3:1 and gets -1 times s2:1, s3:1. One symbol is new, so
        // three slots are needed. Going backwards, s3 cancels into the last slot, s2 is written as
        // -1 before it, and s1 already stands in its place. Dropping the cancelled cell leaves
        // s1:2, s2:-1.
        m_cells.resize(oldSize + fresh);
        std::ptrdiff_t a = std::ptrdiff_t(oldSize) - 1;
        std::ptrdiff_t b = std::ptrdiff_t(other.m_cells.size()) - 1;
        std::ptrdiff_t write = std::ptrdiff_t(m_cells.size()) - 1;
        bool cancelled = false;
        // The gap between write and a equals the number of new symbols still to come, so unread
        // cells are not overwritten. Once the other row is used up the gap is zero and the
        // remaining cells are already in position.
        while (b >= 0) {
            const Cell &theirs = other.m_cells[std::size_t(b)];
            if (a >= 0 && m_cells[std::size_t(a)].first > theirs.first) {
                m_cells[std::size_t(write--)] = m_cells[std::size_t(a--)];
                continue;
            }
            const bool shared = a >= 0 && m_cells[std::size_t(a)].first == theirs.first;
            const double value = (shared ? m_cells[std::size_t(a--)].second : 0.0) + theirs.second * coefficient;
            // A cell that comes out as zero is marked with the invalid symbol and dropped below.
            if (nearZero(value)) {
                m_cells[std::size_t(write--)] = {invalidSymbol, 0.0};
                cancelled = true;
            } else {
                m_cells[std::size_t(write--)] = {theirs.first, value};
                if (!shared && added)
                    added->push_back(theirs.first);
            }
            --b;
        }
        if (cancelled)
            std::erase_if(m_cells, [](const Cell &cell) { return cell.first == invalidSymbol; });
    }

    void remove(Symbol symbol)
    {
        auto it = find(symbol);
        if (it != m_cells.end() && it->first == symbol)
            m_cells.erase(it);
    }

    void reverseSign()
    {
        m_constant = -m_constant;
        for (Cell &cell : m_cells)
            cell.second = -cell.second;
    }

    // Turns "0 = constant + c·symbol + rest" into "symbol = (constant + rest) / -c".
    void solveFor(Symbol symbol)
    {
        // The symbol must be in the row with a nonzero coefficient; the iterator is used
        // unchecked. For x in 0 = 10 + 2x - y the factor is -0.5, giving x = -5 + 0.5y.
        auto it = find(symbol);
        const double coefficient = -1.0 / it->second;
        m_cells.erase(it);
        m_constant *= coefficient;
        for (Cell &cell : m_cells)
            cell.second *= coefficient;
    }

    // The row currently reads "lhs = this"; make it "rhs = ...".
    void solveFor(Symbol lhs, Symbol rhs)
    {
        // Moving lhs to the right turns the row back into "0 = ...". With lhs = 4 + 2·rhs this
        // reads 0 = 4 + 2·rhs - lhs, and solving gives rhs = -2 + 0.5·lhs.
        insert(lhs, -1.0);
        solveFor(rhs);
    }

    // Replaces the symbol by its defining row, scaled by the coefficient it had here. Returns
    // false and changes nothing when the row does not use the symbol.
    bool substitute(Symbol symbol, const Row &row, std::vector<Symbol> *added = nullptr)
    {
        auto it = find(symbol);
        if (it == m_cells.end() || it->first != symbol)
            return false;
        // Read before the erase, which invalidates the iterator.
        const double coefficient = it->second;
        m_cells.erase(it);
        insert(row, coefficient, added);
        return true;
    }

private:
    std::vector<Cell>::iterator find(Symbol symbol)
    {
        return std::lower_bound(m_cells.begin(), m_cells.end(), symbol,
                                [](const Cell &cell, Symbol s) { return cell.first < s; });
    }
    std::vector<Cell>::const_iterator find(Symbol symbol) const
    {
        return std::lower_bound(m_cells.begin(), m_cells.end(), symbol,
                                [](const Cell &cell, Symbol s) { return cell.first < s; });
    }

    std::vector<Cell> m_cells;
    double m_constant = 0.0;
};

// The symbols that stand for one constraint in the tableau. The marker is the slack, dummy or
// first error symbol and is what removal looks for; other is the remaining error symbol of a
// preference and stays invalid for required constraints.
struct Tag {
    Symbol marker = invalidSymbol;
    Symbol other = invalidSymbol;
};

// The objective, one row per priority level, highest first; compared lexicographically.
struct Level {
    double priority = 0.0;
    Row row;
};

} // namespace tableau

using tableau::Level;
using tableau::Row;
using tableau::Tag;

class Solver::Impl {
public:
    // The tag is kept because removal has to find the constraint again after pivots have spread
    // its symbols over other rows.
    struct ConstraintEntry {
        Constraint constraint;
        Tag tag;
    };
    // An edit variable is an equality preference whose constant can move. The last suggested value
    // is stored so that the next suggestion can be applied as a difference.
    struct EditInfo {
        Variable variable;
        Constraint constraint;
        Tag tag;
        double constant = 0.0;
    };
    struct VariableEntry {
        Variable variable;
        Symbol symbol = invalidSymbol;
    };

    std::unordered_map<std::uint64_t, ConstraintEntry> constraints;
    // Leads from marker and error symbols back to the constraint's id, so that explain can name
    // the constraints behind a conflict. It must change together with constraints, which explain
    // reads with at().
    std::unordered_map<Symbol, std::uint64_t> constraintBySymbol;
    // Entries stay until reset, even when no constraint mentions the variable any longer.
    std::unordered_map<std::uint64_t, VariableEntry> variables;
    std::unordered_map<std::uint64_t, EditInfo> edits;
    // Each key is a basic symbol and its row says what it equals. Basic symbols do not occur in
    // the cells of any row or of the objective, and all other symbols count as zero; a basic
    // symbol's value is therefore its row's constant.
    std::unordered_map<Symbol, Row> rows;
    // For each symbol (indexed by its number), the basic symbols of the rows that use it: a pivot or a
    // substitution visits only those rows, not the whole tableau. Entries are only ever appended; a row that
    // no longer uses the symbol, or a repeated entry, is dropped when the column is next read.
    mutable std::vector<std::vector<Symbol>> columns;
    std::vector<Level> levels;
    // Basic symbols whose constant went below zero. It is a work list that may be out of date:
    // dualOptimize checks each entry again before acting on it.
    std::vector<Symbol> infeasibleRows;
    // Set only while addWithArtificialVariable runs; substitute then keeps it in step with the
    // tableau like the other objective rows.
    std::unique_ptr<Row> artificial;
    std::uint32_t nextSymbol = 1;
    // Constraints were added or removed since the objective was last minimized. Adding and removing only
    // keep the tableau feasible; the objective is minimized once, when the solution is next needed, rather
    // than after every change: building a large layout then costs one optimization instead of thousands,
    // each of which would scan the whole objective.
    bool stale = false;

    void optimizeIfStale()
    {
        if (!stale)
            return;
        stale = false;
        optimize(mainObjective());
    }

    // Numbers sit above the three type bits: number 3 as a slack is 3 << 3 | 2 = 26, from which 26
    // >> 3 and 26 & 7 give both parts back. Symbols therefore sort by age first.
    Symbol makeSymbol(SymbolType type) { return (nextSymbol++ << 3) | std::uint32_t(type); }

    std::vector<Symbol> &column(Symbol symbol) const
    {
        const std::size_t index = symbol >> 3;
        // Grows by half as much again: index 10 makes 16 columns. Growing moves the columns, so a
        // reference returned earlier must not be kept across another call.
        if (index >= columns.size())
            columns.resize(index + 1 + index / 2);
        return columns[index];
    }

    // Registers the row in the column of each of its symbols before the row is moved from. A row
    // put into the map without this would be missed by later substitutions.
    void insertRow(Symbol basic, Row row)
    {
        for (const auto &cell : row.cells())
            column(cell.first).push_back(basic);
        rows.insert_or_assign(basic, std::move(row));
    }

    // The column entries of the removed row stay behind; rowsUsing drops them when it finds no
    // such row.
    Row takeRow(std::unordered_map<Symbol, Row>::iterator it)
    {
        Row row = std::move(it->second);
        rows.erase(it);
        return row;
    }

    // The basic symbols of the rows that use the symbol, in a stable order so that ties break the same
    // way on every run.
    std::vector<Symbol> rowsUsing(Symbol symbol) const
    {
        std::vector<Symbol> &entries = column(symbol);
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [this, symbol](Symbol basic) {
                                         auto row = rows.find(basic);
                                         return row == rows.end() || row->second.coefficientFor(symbol) == 0.0;
                                     }),
                      entries.end());
        // Returned as a copy, because callers go on to clear or extend columns while they walk the
        // result.
        return entries;
    }

    // Drops the symbol from every row (it has become zero for good).
    void eraseSymbol(Symbol symbol)
    {
        // The rows' columns are not otherwise touched, since removing a cell adds no new use of
        // any symbol.
        for (Symbol basic : rowsUsing(symbol))
            rows.at(basic).remove(symbol);
        column(symbol).clear();
        for (Level &level : levels)
            level.row.remove(symbol);
    }

    // Finds the objective row of a priority, creating it in descending order when there is none.
    // Priorities are compared exactly, so 750 and 750.5 form separate levels. Creating a level can
    // move the others, so references and pointers to level rows must be taken afterwards.
    Row &levelRow(double priority)
    {
        auto it = std::lower_bound(levels.begin(), levels.end(), priority,
                                   [](const Level &level, double p) { return level.priority > p; });
        if (it == levels.end() || it->priority != priority)
            it = levels.insert(it, Level{priority, Row()});
        return it->row;
    }

    Symbol variableSymbol(const Variable &variable)
    {
        auto it = variables.find(variable.id());
        if (it != variables.end())
            return it->second.symbol;
        const Symbol symbol = makeSymbol(SymbolType::external);
        // Keeps the variable itself beside its symbol, so that updateVariables can write the
        // result back.
        variables.emplace(variable.id(), VariableEntry{variable, symbol});
        return symbol;
    }

    Row createRow(const Constraint &constraint, Tag &tag)
    {
        // Terms of one variable are gathered first: a variable that cancels out (the same container's
        // position on both sides) must not bring its row in twice only to take it out again.
        const Expression expression = constraint.expression().reduced();
        Row row(expression.constant());
        for (const Term &term : expression.terms()) {
            if (nearZero(term.coefficient))
                continue;
            const Symbol symbol = variableSymbol(term.variable);
            auto basic = rows.find(symbol);
            // A basic variable is replaced by its row at once; otherwise the new row would mention
            // a basic symbol, which no row may do.
            if (basic != rows.end())
                row.insert(basic->second, term.coefficient);
            else
                row.insert(symbol, term.coefficient);
        }
        const double priority = constraint.priority();
        const bool required = constraint.isRequired();
        switch (constraint.op()) {
        case RelationalOperator::lessThanOrEqual:
        case RelationalOperator::greaterThanOrEqual: {
            // The slack takes up the distance to the bound: x <= 5 becomes x - 5 + slack = 0 and x
            // >= 10 becomes x - 10 - slack = 0, with the slack at or above zero in both.
            const double coefficient = constraint.op() == RelationalOperator::lessThanOrEqual ? 1.0 : -1.0;
            const Symbol slack = makeSymbol(SymbolType::slack);
            tag.marker = slack;
            row.insert(slack, coefficient);
            if (!required) {
                const Symbol error = makeSymbol(SymbolType::error);
                tag.other = error;
                // The error has the opposite sign of the slack, so it can absorb a violation. For
                // a preferred x <= 5 with x at 8, the error is 3 and that is what the objective
                // charges.
                row.insert(error, -coefficient);
                levelRow(priority).insert(error, 1.0);
            }
            break;
        }
        case RelationalOperator::equal:
            if (!required) {
                const Symbol plus = makeSymbol(SymbolType::error);
                const Symbol minus = makeSymbol(SymbolType::error);
                tag.marker = plus;
                tag.other = minus;
                // Plus measures how far the expression lies above zero and minus how far below.
                // For a preferred width of 100 and an actual 120, plus is 20 and minus 0; both are
                // charged, so either deviation costs.
                row.insert(plus, -1.0);
                row.insert(minus, 1.0);
                Row &objective = levelRow(priority);
                objective.insert(plus, 1.0);
                objective.insert(minus, 1.0);
            } else {
                // A required equality has nothing that may give, but it still needs a marker by
                // which it can be found and removed; the dummy plays that part and is barred from
                // entering the basis during optimization.
                const Symbol dummy = makeSymbol(SymbolType::dummy);
                tag.marker = dummy;
                row.insert(dummy, 1.0);
            }
            break;
        }
        // The row equals zero, so flipping every sign keeps its meaning. A constant at or above
        // zero is what lets chooseSubject solve for a slack with a negative coefficient, and what
        // makes the artificial variable start feasible.
        if (row.constant() < 0.0)
            row.reverseSign();
        return row;
    }

    Symbol chooseSubject(const Row &row, const Tag &tag) const
    {
        // An external symbol that no other row uses costs nothing to substitute, and its row stays out of
        // the way of later constraints; solving instead for one that other rows use would copy this row,
        // which may be long (a stack's height sums all it holds), into each constraint that names it.
        Symbol firstExternal = invalidSymbol;
        for (const auto &cell : row.cells()) {
            if (typeOf(cell.first) != SymbolType::external)
                continue;
            if (rowsUsing(cell.first).empty())
                return cell.first;
            if (firstExternal == invalidSymbol)
                firstExternal = cell.first;
        }
        if (firstExternal != invalidSymbol)
            return firstExternal;
        // Only a negative coefficient will do: solving 0 = 4 - s gives s = 4, whereas 0 = 4 + s
        // would give the forbidden s = -4. A preference has two symbols of opposite sign here, so
        // it finds a subject; a required constraint may not.
        for (Symbol candidate : {tag.marker, tag.other}) {
            const SymbolType type = typeOf(candidate);
            if ((type == SymbolType::slack || type == SymbolType::error) && row.coefficientFor(candidate) < 0.0)
                return candidate;
        }
        return invalidSymbol;
    }

    // True for an empty row as well. Such a row has nothing left to adjust, so its constant alone
    // decides whether the constraint agrees with the others.
    static bool allDummies(const Row &row)
    {
        return std::all_of(row.cells().begin(), row.cells().end(),
                           [](const Row::Cell &cell) { return typeOf(cell.first) == SymbolType::dummy; });
    }

    // Replaces the symbol in every row that uses it, in the objective and in the artificial row if
    // there is one. The row given must not contain the symbol and must not itself be in the
    // tableau yet, or it would be rewritten too.
    void substitute(Symbol symbol, const Row &row)
    {
        const std::vector<Symbol> users = rowsUsing(symbol);
        column(symbol).clear();
        std::vector<Symbol> added;
        for (Symbol basic : users) {
            Row &basicRow = rows.at(basic);
            added.clear();
            basicRow.substitute(symbol, row, &added);
            // Only symbols new to the row need an entry; those it used before have one already.
            for (Symbol symbolAdded : added)
                column(symbolAdded).push_back(basic);
            // Externals may be negative, so only slacks, errors and other restricted symbols need
            // repair.
            if (typeOf(basic) != SymbolType::external && basicRow.constant() < 0.0)
                infeasibleRows.push_back(basic);
        }
        for (Level &level : levels)
            level.row.substitute(symbol, row);
        if (artificial)
            artificial->substitute(symbol, row);
    }

    // Lexicographic objective: the first entry of `objective` weighs infinitely more than the next.
    Symbol enteringSymbol(const std::vector<Row *> &objective) const
    {
        for (std::size_t i = 0; i < objective.size(); ++i) {
            for (const auto &[symbol, coefficient] : objective[i]->cells()) {
                if (coefficient >= 0.0 || typeOf(symbol) == SymbolType::dummy)
                    continue;
                bool dominated = false;
                // A symbol with any weight at a higher level is passed over, because that level
                // has already settled it: with +1 at 750 and -5 at 250, raising it would improve
                // the lower level at the expense of the higher one.
                for (std::size_t j = 0; j < i && !dominated; ++j)
                    dominated = objective[j]->coefficientFor(symbol) != 0.0;
                if (!dominated)
                    return symbol;
            }
        }
        return invalidSymbol;
    }

    // The ratio test: finds the row that first reaches zero as the entering symbol grows. With s =
    // 6 - 2e and t = 5 - e the limits are 3 and 5, so s leaves; choosing t would push s to -4. On
    // a tie the lowest symbol wins, since rowsUsing is sorted.
    std::unordered_map<Symbol, Row>::iterator leavingRow(Symbol entering)
    {
        double ratio = std::numeric_limits<double>::max();
        auto found = rows.end();
        for (Symbol basic : rowsUsing(entering)) {
            // An external may go below zero and so sets no limit.
            if (typeOf(basic) == SymbolType::external)
                continue;
            auto it = rows.find(basic);
            const double coefficient = it->second.coefficientFor(entering);
            if (coefficient < 0.0) {
                const double candidate = -it->second.constant() / coefficient;
                if (candidate < ratio) {
                    ratio = candidate;
                    found = it;
                }
            }
        }
        return found;
    }

    // Exchanges a basic symbol for the entering one. The row is taken out before the substitution
    // and put back after it, so that it is not substituted into itself. The iterator is dead after
    // takeRow, hence the leaving symbol is read first.
    void pivot(std::unordered_map<Symbol, Row>::iterator it, Symbol entering)
    {
        const Symbol leaving = it->first;
        Row row = takeRow(it);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        insertRow(entering, std::move(row));
    }

    // Primal simplex: pivots until no symbol can lower the objective. It relies on restricted rows
    // starting at or above zero, which the ratio test then preserves. The pointers in the
    // objective must stay valid throughout, so no level may be created meanwhile.
    void optimize(const std::vector<Row *> &objective)
    {
        for (;;) {
            const Symbol entering = enteringSymbol(objective);
            if (entering == invalidSymbol)
                return;
            auto it = leavingRow(entering);
            if (it == rows.end())
                return; // unbounded: cannot happen with bounded error terms; stop rather than loop
            pivot(it, entering);
        }
    }

    std::vector<Row *> mainObjective()
    {
        std::vector<Row *> result;
        result.reserve(levels.size());
        for (Level &level : levels)
            result.push_back(&level.row);
        return result;
    }

    // Lexicographic comparison of the objective's coefficients of two symbols, each divided by a factor.
    int compareRatios(Symbol a, double factorA, Symbol b, double factorB) const
    {
        for (const Level &level : levels) {
            const double ra = level.row.coefficientFor(a) / factorA;
            const double rb = level.row.coefficientFor(b) / factorB;
            // The first level with a clear difference decides and lower levels are not consulted.
            // Both factors must be positive, or the order would turn round.
            if (std::fabs(ra - rb) > epsilon)
                return ra < rb ? -1 : 1;
        }
        return 0;
    }

    // Picks the symbol that can lift a row with a negative constant back to zero. The one with the
    // smallest ratio of objective weight to coefficient keeps the objective optimal after the
    // pivot; on a tie the earlier symbol stays.
    Symbol dualEnteringSymbol(const Row &row) const
    {
        Symbol entering = invalidSymbol;
        double enteringFactor = 1.0;
        for (const auto &[symbol, coefficient] : row.cells()) {
            // Only a positive coefficient helps: in s = -4 + 2a, raising a to 2 brings s to zero,
            // while a negative one would push s further down.
            if (coefficient <= 0.0 || typeOf(symbol) == SymbolType::dummy)
                continue;
            if (entering == invalidSymbol || compareRatios(symbol, coefficient, entering, enteringFactor) < 0) {
                entering = symbol;
                enteringFactor = coefficient;
            }
        }
        return entering;
    }

    void dualOptimize()
    {
        while (!infeasibleRows.empty()) {
            const Symbol leaving = infeasibleRows.back();
            infeasibleRows.pop_back();
            auto it = rows.find(leaving);
            // The row may have left the basis or recovered through an earlier pivot since it was
            // queued, and a tiny negative constant is taken as rounding.
            if (it == rows.end() || nearZero(it->second.constant()) || it->second.constant() >= 0.0)
                continue;
            const Symbol entering = dualEnteringSymbol(it->second);
            if (entering == invalidSymbol)
                continue; // cannot happen while the required constraints are satisfiable
            pivot(it, entering);
        }
    }

    Symbol anyPivotableSymbol(const Row &row) const
    {
        for (const auto &cell : row.cells()) {
            const SymbolType type = typeOf(cell.first);
            if (type == SymbolType::slack || type == SymbolType::error)
                return cell.first;
        }
        return invalidSymbol;
    }

    // Collects the required constraints whose symbols remain in a row that could not reach zero.
    // Preferences are left out because they can always yield, and so is the constraint being
    // added.
    void explain(const Row &row, std::uint64_t except, std::vector<Constraint> &involved) const
    {
        std::unordered_set<std::uint64_t> seen;
        for (const auto &cell : row.cells()) {
            auto owner = constraintBySymbol.find(cell.first);
            // An equality preference owns two symbols and could turn up twice; seen admits each
            // constraint once.
            if (owner == constraintBySymbol.end() || owner->second == except || !seen.insert(owner->second).second)
                continue;
            const Constraint &constraint = constraints.at(owner->second).constraint;
            if (constraint.isRequired())
                involved.push_back(constraint);
        }
        // Ids rise in order of creation, so the report does not depend on the order of the cells.
        std::sort(involved.begin(), involved.end(),
                  [](const Constraint &a, const Constraint &b) { return a.id() < b.id(); });
    }

    // Adds a row that has no natural subject through a temporary artificial variable; false when the
    // artificial variable cannot be driven to zero, which means the required constraints conflict.
    bool addWithArtificialVariable(const Row &row, std::uint64_t constraintId, std::vector<Constraint> &involved)
    {
        // Typed as a slack so that it is held at or above zero; its minimum then shows whether the
        // constraint can be met exactly.
        const Symbol art = makeSymbol(SymbolType::slack);
        insertRow(art, row);
        artificial = std::make_unique<Row>(row);
        // Example: with x = 5 - s1 from a required x <= 5, adding x >= 10 gives the row 5 + s1 +
        // s2. Nothing in it can lower the 5, so the minimum is 5 and not 0, and s1 leads explain
        // to x <= 5.
        optimize({artificial.get()});
        const bool success = nearZero(artificial->constant());
        if (!success)
            explain(*artificial, constraintId, involved);
        artificial.reset();

        auto it = rows.find(art);
        if (!success) {
            // Take the constraint out again: drop the row that defines the artificial variable, pivoting it
            // into the basis first when the optimization moved it out.
            if (it == rows.end()) {
                it = markerLeavingRow(art);
                if (it != rows.end()) {
                    const Symbol leaving = it->first;
                    Row artRow = takeRow(it);
                    artRow.solveFor(leaving, art);
                    substitute(art, artRow);
                }
            } else {
                takeRow(it);
            }
            eraseSymbol(art);
            // The pivots made while trying have followed the artificial objective, so the real one
            // may no longer be at its minimum although the constraint was refused.
            stale = true;
            return false;
        }
        if (it != rows.end()) {
            Row artRow = takeRow(it);
            if (artRow.cells().empty())
                return success;
            const Symbol entering = anyPivotableSymbol(artRow);
            if (entering == invalidSymbol)
                return false;
            // The artificial variable is basic at zero here, so a pivot on a coefficient of either
            // sign leaves the other constants as they were.
            artRow.solveFor(art, entering);
            substitute(entering, artRow);
            insertRow(entering, std::move(artRow));
        }
        eraseSymbol(art);
        return success;
    }

    // Takes the error symbol's weight of 1 out of its objective level. If the symbol is basic, the
    // objective holds its row in its place, so the whole row is subtracted. The priority must be
    // the one the constraint was added with, or another level would be altered.
    void removeMarkerEffects(Symbol marker, double priority)
    {
        Row &objective = levelRow(priority);
        auto it = rows.find(marker);
        if (it != rows.end())
            objective.insert(it->second, -1.0);
        else
            objective.insert(marker, -1.0);
    }

    // Chooses the row to pivot when a nonbasic marker has to be eliminated. Restricted rows the
    // marker can drive to zero come first, then those with a positive coefficient, and external
    // rows only when no restricted row uses the marker. Returns the end when no row uses it.
    std::unordered_map<Symbol, Row>::iterator markerLeavingRow(Symbol marker)
    {
        const double max = std::numeric_limits<double>::max();
        double r1 = max;
        double r2 = max;
        auto first = rows.end();
        auto second = rows.end();
        auto third = rows.end();
        for (Symbol basic : rowsUsing(marker)) {
            auto it = rows.find(basic);
            const double c = it->second.coefficientFor(marker);
            if (c == 0.0)
                continue;
            if (typeOf(it->first) == SymbolType::external) {
                third = it;
            } else if (c < 0.0) {
                const double r = -it->second.constant() / c;
                if (r < r1) {
                    r1 = r;
                    first = it;
                }
            } else {
                // Here the marker would go negative, which is acceptable because its row is
                // discarded straight away. The smallest ratio still keeps the others feasible:
                // with a = 4 + 2m and b = 9 + 3m, a is chosen, m becomes -2 and b ends at 3.
                const double r = it->second.constant() / c;
                if (r < r2) {
                    r2 = r;
                    second = it;
                }
            }
        }
        if (first != rows.end())
            return first;
        if (second != rows.end())
            return second;
        return third;
    }
};

Solver::Solver() : d(std::make_unique<Impl>()) {}
Solver::~Solver() = default;

// Returns nothing on success and the conflict on failure. A constraint that is already present is
// also accepted without effect, so it is not counted twice and one removal is enough.
std::optional<Unsatisfiable> Solver::addConstraint(const Constraint &constraint)
{
    if (!constraint.isValid() || d->constraints.count(constraint.id()))
        return std::nullopt;

    Tag tag;
    Row row = d->createRow(constraint, tag);
    Symbol subject = d->chooseSubject(row, tag);

    if (subject == invalidSymbol && Impl::allDummies(row)) {
        // Example: after a required x == 10, adding x == 12 leaves only dummies and the constant
        // 2, which is a contradiction. Adding a second x == 10 leaves the constant 0: it is
        // redundant and still gets a row, so that it can be removed later.
        if (!nearZero(row.constant())) {
            Unsatisfiable failure{constraint, {}};
            d->explain(row, constraint.id(), failure.involved);
            return failure;
        }
        subject = tag.marker;
    }

    if (subject == invalidSymbol) {
        std::vector<Constraint> involved;
        if (!d->addWithArtificialVariable(row, constraint.id(), involved))
            return Unsatisfiable{constraint, std::move(involved)};
    } else {
        // The new row is solved, then replaces its subject in the existing rows, and only then
        // joins them.
        row.solveFor(subject);
        d->substitute(subject, row);
        d->insertRow(subject, std::move(row));
    }

    // Registered only after the tableau has accepted the constraint, so a refused one does not
    // appear in the count or in later explanations.
    d->constraints.emplace(constraint.id(), Impl::ConstraintEntry{constraint, tag});
    if (tag.marker != invalidSymbol)
        d->constraintBySymbol[tag.marker] = constraint.id();
    if (tag.other != invalidSymbol)
        d->constraintBySymbol[tag.other] = constraint.id();
    d->stale = true;
    return std::nullopt;
}

// Returns false for a constraint the solver does not hold. The tableau stays feasible, but the
// best solution may now be a different one, so the objective is marked stale.
bool Solver::removeConstraint(const Constraint &constraint)
{
    auto entry = d->constraints.find(constraint.id());
    if (entry == d->constraints.end())
        return false;
    // Copied because the entry that holds it is erased next.
    const Tag tag = entry->second.tag;
    d->constraints.erase(entry);
    d->constraintBySymbol.erase(tag.marker);
    d->constraintBySymbol.erase(tag.other);

    // The error terms leave the objective before any pivot, or the substitutions would carry them on.
    if (typeOf(tag.marker) == SymbolType::error)
        d->removeMarkerEffects(tag.marker, constraint.priority());
    if (typeOf(tag.other) == SymbolType::error)
        d->removeMarkerEffects(tag.other, constraint.priority());

    auto it = d->rows.find(tag.marker);
    // A basic marker occurs in no other row, so dropping its own row removes the constraint.
    // Otherwise the marker is first pivoted in and its row is then not inserted again.
    if (it != d->rows.end()) {
        d->takeRow(it);
    } else {
        it = d->markerLeavingRow(tag.marker);
        if (it != d->rows.end()) {
            const Symbol leaving = it->first;
            Row row = d->takeRow(it);
            row.solveFor(leaving, tag.marker);
            d->substitute(tag.marker, row);
        }
    }
    d->stale = true;
    return true;
}

bool Solver::hasConstraint(const Constraint &constraint) const
{
    return d->constraints.count(constraint.id()) != 0;
}

// Ties the variable to 0 with a preference until suggestValue moves it. Refuses a variable that is
// already editable and a priority that is not strictly between 0 and required: a required edit
// could not give way to other constraints.
bool Solver::addEditVariable(const Variable &variable, double priority)
{
    if (d->edits.count(variable.id()) || priority >= Priority::required || priority <= 0.0)
        return false;
    Constraint constraint(Expression(variable), RelationalOperator::equal, Expression(0.0), priority,
                          "edit " + variable.name());
    (void)addConstraint(constraint); // a preference is always satisfiable
    Impl::EditInfo info{variable, constraint, d->constraints.at(constraint.id()).tag, 0.0};
    d->edits.emplace(variable.id(), std::move(info));
    return true;
}

bool Solver::removeEditVariable(const Variable &variable)
{
    auto it = d->edits.find(variable.id());
    if (it == d->edits.end())
        return false;
    // Removed before the erase, which destroys the constraint that is passed here by reference.
    removeConstraint(it->second.constraint);
    d->edits.erase(it);
    return true;
}

bool Solver::hasEditVariable(const Variable &variable) const
{
    return d->edits.count(variable.id()) != 0;
}

// Moves the edit constraint's constant without adding or removing anything. Going from 800 to 1000
// shifts the affected row constants by the difference of 200 times their coefficient; the rows
// this makes negative are then repaired. Returns false when the variable was not made editable.
bool Solver::suggestValue(const Variable &variable, double value)
{
    auto found = d->edits.find(variable.id());
    if (found == d->edits.end())
        return false;
    d->optimizeIfStale(); // the dual simplex below starts from an optimal tableau
    Impl::EditInfo &info = found->second;
    const double delta = value - info.constant;
    info.constant = value;

    auto it = d->rows.find(info.tag.marker);
    if (it != d->rows.end()) {
        // A basic plus error reads plus = variable - value + minus, so a larger value lowers its
        // constant.
        if (it->second.add(-delta) < 0.0)
            d->infeasibleRows.push_back(it->first);
        d->dualOptimize();
        return true;
    }
    it = d->rows.find(info.tag.other);
    if (it != d->rows.end()) {
        // The minus error is the mirror image, value - variable + plus, and rises with the value.
        if (it->second.add(delta) < 0.0)
            d->infeasibleRows.push_back(it->first);
        d->dualOptimize();
        return true;
    }
    // With neither error basic the preference is met exactly, so the shift goes to every row that
    // depends on the marker, in proportion to its coefficient there.
    for (Symbol symbol : d->rowsUsing(info.tag.marker)) {
        Row &row = d->rows.at(symbol);
        const double coefficient = row.coefficientFor(info.tag.marker);
        if (coefficient != 0.0 && row.add(delta * coefficient) < 0.0 && typeOf(symbol) != SymbolType::external)
            d->infeasibleRows.push_back(symbol);
    }
    d->dualOptimize();
    return true;
}

// Tells whether the expression has the same value in every optimal solution. It is rewritten in
// nonbasic symbols, and each one left over is tested for whether it could leave zero at no cost.
// With only x >= 10, x = 10 + s and s is free, so x is open; a preference x == 10 puts a price on
// s and settles x.
bool Solver::isDetermined(const Expression &expression) const
{
    d->optimizeIfStale(); // which slacks are priced is read from the optimal objective
    Row combined;
    for (const Term &term : expression.terms()) {
        auto variable = d->variables.find(term.variable.id());
        if (variable == d->variables.end())
            return nearZero(term.coefficient);
        const Symbol symbol = variable->second.symbol;
        auto row = d->rows.find(symbol);
        if (row != d->rows.end())
            combined.insert(row->second, term.coefficient);
        else
            combined.insert(symbol, term.coefficient);
    }
    for (const auto &[symbol, coefficient] : combined.cells()) {
        switch (typeOf(symbol)) {
        // An external that is not basic is held by no row and could take another value.
        case SymbolType::external: return false;
        case SymbolType::slack:
        case SymbolType::error: {
            const bool priced = std::any_of(d->levels.begin(), d->levels.end(), [symbol = symbol](const Level &level) {
                return level.row.coefficientFor(symbol) != 0.0;
            });
            // A weight at any level means that moving the symbol would make the solution worse, so
            // it is fixed.
            if (priced)
                break;
            // An unpriced slack is free only when it can grow: a row it would drive below zero blocks it.
            bool blocked = false;
            for (Symbol basic : d->rowsUsing(symbol)) {
                const Row &row = d->rows.at(basic);
                if (typeOf(basic) != SymbolType::external && row.coefficientFor(symbol) < 0.0 && nearZero(row.constant())) {
                    blocked = true;
                    break;
                }
            }
            if (!blocked)
                return false;
            break;
        }
        // Dummies stay at zero and so give the expression no freedom.
        case SymbolType::dummy:
        case SymbolType::invalid: break;
        }
    }
    return true;
}

// Writes the solution into the variables, whose values are otherwise unchanged by adding, removing
// or suggesting.
void Solver::updateVariables()
{
    d->optimizeIfStale();
    for (auto &[id, entry] : d->variables) {
        auto it = d->rows.find(entry.symbol);
        // Nonbasic symbols are zero, so a basic variable equals its row's constant and a variable
        // without a row gets 0.
        entry.variable.setValue(it == d->rows.end() ? 0.0 : it->second.constant());
    }
}

// Drops constraints, edit variables and symbols together. Variables keep the values last written
// to them.
void Solver::reset()
{
    d = std::make_unique<Impl>();
}

std::size_t Solver::constraintCount() const { return d->constraints.size(); }
std::size_t Solver::editVariableCount() const { return d->edits.size(); }
std::size_t Solver::rowCount() const { return d->rows.size(); }
// Counts the cells of the constraint rows; the objective's rows are not included.
std::size_t Solver::cellCount() const
{
    std::size_t cells = 0;
    for (const auto &[symbol, row] : d->rows)
        cells += row.cells().size();
    return cells;
}
std::size_t Solver::variableCount() const { return d->variables.size(); }
// A level remains after its last constraint is removed, so this can exceed the number of
// priorities in use.
std::size_t Solver::priorityLevelCount() const { return d->levels.size(); }

} // namespace varnelle::layout
