// Helpers of the LaTeX device tests.

#include "latex_support.h"

#include <initializer_list>
#include <vector>

namespace lt {

// Builds the inputs of the LaTeX tests and runs the writer on them. write collects the writer's
// characters in a string, using the options from export_options unless the caller passes its own.
// The other functions make expressions whose size or shape forces a certain layout: long sums that
// break, a nested statement, tall brackets. They fill the nodes by operand number, counted from 1
// because word 0 is the head.
LayoutOptions export_options(int pageWidth) {
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_LATEX, &o, nullptr);
    o.pageWidth = pageWidth;
    o.pageHeight = 576;
    return o;
}

Written write(Dag d, bool inlineForm, const LayoutOptions* options) {
    Written w;
    LayoutOptions o = export_options();
    // The lambda captures nothing, so it converts to a plain callback, and the string travels
    // through the user pointer. Returning 0 lets the writer go on.
    w.result = latex_write_expression(
        d, options ? options : &o, inlineForm,
        [](void* u, int ch) {
            static_cast<std::string*>(u)->push_back(char(ch));
            return 0;
        },
        &w.text);
    return w;
}

// Doubles a decimal number n times, digit by digit, so n is not bound by an integer type. From 8,
// the digit becomes 6 with carry 1, which is appended and gives 16.
std::string power_of_two(int n) {
    std::vector<int> digits{1};   // least significant first
    for (int i = 0; i < n; ++i) {
        int carry = 0;
        for (int& d : digits) {
            int v = d * 2 + carry;
            d = v % 10;
            carry = v / 10;
        }
        if (carry) digits.push_back(carry);
    }
    std::string s;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) s.push_back(char('0' + *it));
    return s;
}

Dag long_sum(int n, const char* prefix) {
    // One head word and a pair of name and coefficient per term: two terms need 5 words.
    Dag s = dag_new(std::size_t(2 * n + 1), DAG_SUM);
    for (int i = 0; i < n; ++i) {
        std::string name = prefix + std::to_string(i + 1);
        dag_set_op(s, std::size_t(2 * i + 1), tb::N(name.c_str()));
        dag_set_op(s, std::size_t(2 * i + 2), tb::I(1));
    }
    return s;
}

Dag nested_proc() {
    using namespace tb;
    Dag body = dag_new(2, DAG_STATSEQ);
    Dag inner = dag_new(2, DAG_STATSEQ);
    dag_set_op(inner, 1, Bin(DAG_ASSIGN, N("n"), I(2)));
    Dag cond = dag_new(3, DAG_IF);
    dag_set_op(cond, 1, Bin(DAG_LESSTHAN, N("n"), I(1)));
    // The assignment gets a statement sequence of its own inside the if, which puts it one level
    // below the body.
    dag_set_op(cond, 2, inner);
    dag_set_op(body, 1, cond);
    Dag p = dag_new(9, DAG_PROC);
    dag_set_op(p, 1, Seq({N("n")}));
    dag_set_op(p, 2, Seq({}));
    dag_set_op(p, 3, Seq({}));
    dag_set_op(p, 4, dag_NULL);
    dag_set_op(p, 5, body);
    for (std::size_t i = 6; i <= 8; ++i) dag_set_op(p, i, Seq({}));
    return p;
}

Dag tall_fraction() {
    using namespace tb;
    return Prod({{Sum({{Q(1, 2), I(1)}, {N("x"), I(1)}}), I(1)}, {Sum({{Q(1, 3), I(1)}, {N("y"), I(1)}}), I(-1)}});
}

Dag bracketed_times_z(Dag rest) {
    using namespace tb;
    // The length counts the head, so 30 terms give 61 words and n = 60. The new sum has 63: head,
    // the fraction with its coefficient, and the 60 operands moved up by two.
    std::size_t n = dag_length(rest) - 1;
    Dag with = dag_new(n + 3, DAG_SUM);
    dag_set_op(with, 1, tall_fraction());
    dag_set_op(with, 2, I(1));
    for (std::size_t i = 1; i <= n; ++i) dag_set_op(with, i + 2, dag_op(rest, i));
    return Prod({{with, I(1)}, {N("z"), I(1)}});
}

}  // namespace lt
