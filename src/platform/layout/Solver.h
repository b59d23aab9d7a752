#pragma once

// An incremental simplex solver for linear equalities and inequalities with priorities, after the
// Cassowary algorithm (Badros, Borning and Stuckey). Pure C++: no Qt here, so it can be tested and
// measured on its own.
//
// Priorities use the 1–1000 scale of the layout language: 1000 is required, anything below is a
// preference. Preferences are strictly ordered by priority: a violation at a higher priority is never
// traded for any number of satisfied constraints at lower priorities (the objective is lexicographic,
// one level per distinct priority), so 750 always beats 250 and 250 always beats 50.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnelle::layout {

namespace Priority {
constexpr double required = 1000.0;
constexpr double defaultHigh = 750.0;
constexpr double defaultLow = 250.0;
constexpr double fittingSizeCompression = 50.0;
} // namespace Priority

// A solver variable: a shared handle; copies refer to the same variable.
class Variable {
public:
    Variable();
    explicit Variable(std::string name);

    const std::string &name() const;
    double value() const;
    void setValue(double value) const;
    std::uint64_t id() const;
    bool operator==(const Variable &other) const { return m_data == other.m_data; }
    bool operator!=(const Variable &other) const { return m_data != other.m_data; }

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

struct Term {
    Variable variable;
    double coefficient = 1.0;
};

// A linear expression: sum of coefficient × variable, plus a constant.
class Expression {
public:
    Expression() = default;
    Expression(double constant) : m_constant(constant) {}
    Expression(const Variable &variable, double coefficient = 1.0) { m_terms.push_back({variable, coefficient}); }

    const std::vector<Term> &terms() const { return m_terms; }
    double constant() const { return m_constant; }
    double value() const;

    Expression &add(const Variable &variable, double coefficient);
    Expression &add(double constant);
    Expression &add(const Expression &other, double factor = 1.0);
    // The same sum with the terms of each variable gathered into one, in the order the variables first
    // appear; a variable whose terms cancel out is left out.
    Expression reduced() const;

private:
    std::vector<Term> m_terms;
    double m_constant = 0.0;
};

Expression operator+(Expression a, const Expression &b);
Expression operator-(Expression a, const Expression &b);
Expression operator*(double factor, const Expression &e);
Expression operator*(const Expression &e, double factor);

enum class RelationalOperator { lessThanOrEqual, equal, greaterThanOrEqual };

// `lhs OP rhs` stored as `lhs - rhs OP 0`; a shared handle, compared by identity.
class Constraint {
public:
    // Says what the constraint means, when a message needs it: most constraints never need a description,
    // and writing one for each of thousands costs more than adding them to the solver.
    using Describer = std::function<std::string()>;

    Constraint() = default;
    Constraint(const Expression &lhs, RelationalOperator op, const Expression &rhs,
               double priority = Priority::required, std::string description = {});
    Constraint(const Expression &lhs, RelationalOperator op, const Expression &rhs, double priority,
               Describer describer);

    bool isValid() const { return bool(m_data); }
    const Expression &expression() const;
    RelationalOperator op() const;
    double priority() const;
    bool isRequired() const { return priority() >= Priority::required; }
    std::string description() const;
    std::uint64_t id() const;
    bool operator==(const Constraint &other) const { return m_data == other.m_data; }
    bool operator!=(const Constraint &other) const { return m_data != other.m_data; }

private:
    struct Data;
    static std::shared_ptr<Data> makeData(const Expression &lhs, RelationalOperator op, const Expression &rhs,
                                          double priority);
    std::shared_ptr<const Data> m_data;
};

// Why a required constraint could not be added: the constraint and the required constraints already
// in the solver that, together with it, leave no solution.
struct Unsatisfiable {
    Constraint constraint;
    std::vector<Constraint> involved;
    std::string message() const;
};

class Solver {
public:
    Solver();
    ~Solver();
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    // Adds a constraint. A required constraint that conflicts with the required ones already present is
    // not added; the answer then names it and the constraints it conflicts with. Adding a constraint
    // that is already present changes nothing.
    [[nodiscard]] std::optional<Unsatisfiable> addConstraint(const Constraint &constraint);
    // False when the constraint is not in the solver.
    bool removeConstraint(const Constraint &constraint);
    bool hasConstraint(const Constraint &constraint) const;

    // Edit variables take suggested values at a priority below required (window and content sizes).
    // False when the variable is already an edit variable or the priority is required.
    bool addEditVariable(const Variable &variable, double priority);
    bool removeEditVariable(const Variable &variable);
    bool hasEditVariable(const Variable &variable) const;
    // False when the variable is not an edit variable.
    bool suggestValue(const Variable &variable, double value);

    // Whether the constraints fix the expression's value: false when some variable of it is in no
    // constraint, or when it depends on a quantity the solution leaves free (a variable nothing pins, or an
    // inequality's slack that no preference prices).
    bool isDetermined(const Expression &expression) const;

    // Writes the current solution into the variables.
    void updateVariables();
    void reset();

    // Size of the problem: constraints, edit variables, tableau rows, their non-zero cells and distinct
    // variables.
    std::size_t constraintCount() const;
    std::size_t editVariableCount() const;
    std::size_t rowCount() const;
    std::size_t cellCount() const;
    std::size_t variableCount() const;
    std::size_t priorityLevelCount() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace varnelle::layout
