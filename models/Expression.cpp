/*
 * Compiles a stimulus formula into a flat instruction list, then runs that list once per time
 * value. compile drives ExpressionCompiler through fixed stages. tokenize checks characters,
 * parentheses and words. group and operand build a Node tree in which each item carries the
 * operation that joins it to its parent's running value. fold collapses constant prefixes and pure
 * calls, and value and groupCode emit code. evaluate steps through code_ with one accumulator and
 * a stack sized at compile time, while RMS, AVG, INT and LOGIC keep their state in slots_ between
 * calls until reset.
 */
#include "models/Expression.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/ParseValue.h"

namespace quill {

namespace {

enum Func : std::uint8_t {
  fCos, fSin, fTan, fExp, fLn, fLog, fPos, fNorm, fAbs, fArcos, fArcsin, fArctan, fCosh, fSinh, fTanh,
  fSqr, fSqrt, fU, fLogic, fGauss, fWhite, fRms, fAvg, fInt, kFuncCount
};

// classify takes a word's position in this table as its Func value, so the names must stay in
// enumerator order; words are already upper-cased when looked up.
constexpr const char* kFuncNames[kFuncCount] = {
    "COS", "SIN", "TAN", "EXP", "LN", "LOG", "POS", "NORM", "ABS", "ARCOS", "ARCSIN", "ARCTAN",
    "COSH", "SINH", "TANH", "SQR", "SQRT", "U", "LOGIC", "GAUSS", "WHITE", "RMS", "AVG", "INT"};

// functions whose value depends on nothing but the argument
bool pure(int f) { return f != fNorm && f != fLogic && f != fGauss && f != fWhite && f != fRms && f != fAvg && f != fInt; }
// Each call of these functions gets its own Slot at compile time, because its result depends on
// earlier evaluations: LOGIC holds a level, the others accumulate.
bool hasSlot(int f) { return f == fLogic || f == fRms || f == fAvg || f == fInt; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Counting "." as a word character keeps numbers such as .5 or 1.2E3 in one word.
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '.'; }

// The non-finite value is kept but flagged, so later steps continue with it and the caller learns
// from the error bits that the result is not to be used.
double checked(double r, unsigned& err) {
  if (!std::isfinite(r)) err |= kEvalRange;
  return r;
}

// A zero divisor yields 0 with kEvalDivision rather than an infinity; a quotient that overflows,
// such as 1e300/1e-300, is flagged by checked instead.
double divide(double a, double b, unsigned& err) {
  if (b == 0) {
    err |= kEvalDivision;
    return 0;
  }
  return checked(a / b, err);
}

// Any character other than +, - or * divides.
double apply(char op, double a, double b, unsigned& err) {
  switch (op) {
    case '+': return checked(a + b, err);
    case '-': return checked(a - b, err);
    case '*': return checked(a * b, err);
    default: return divide(a, b, err);
  }
}

// Shared by fold at compile time and callFunction at evaluation. Out-of-domain arguments give 0
// with kEvalDomain, while SQRT of a negative and COSH, SINH or TANH beyond -50..50 give 0 without
// an error bit.
double pureFunction(int f, double a, unsigned& err) {
  switch (f) {
    case fCos: return std::cos(a);
    case fSin: return std::sin(a);
    case fTan: {
      const double c = std::cos(a);
      // Only a cosine of exactly 0 is refused; near pi/2 the quotient is large but finite.
      if (c == 0) {
        err |= kEvalDomain;
        return 0;
      }
      return std::sin(a) / c;
    }
    // Clamping first means EXP(1000) gives e^50, about 5.2e21, rather than an overflow.
    case fExp: return std::exp(std::clamp(a, -50.0, 50.0));
    case fLn:
    case fLog:
      // Written as !(a > 0) so a NaN argument is refused as well as zero and negatives.
      if (!(a > 0)) {
        err |= kEvalDomain;
        return 0;
      }
      // LOG(1000) is 6.9078 / 2.3026 = 3.
      return f == fLn ? std::log(a) : std::log(a) / std::log(10.0);
    case fPos: return a >= 0 ? a : 0;
    case fAbs: return std::fabs(a);
    case fArcos:
    case fArcsin:
      // The interval is open: ARCSIN(1) and ARCOS(-1) also give 0 with kEvalDomain, and so does
      // NaN.
      if (!(a > -1 && a < 1)) {
        err |= kEvalDomain;
        return 0;
      }
      return f == fArcos ? std::acos(a) : std::asin(a);
    case fArctan: return std::atan(a);
    case fCosh: return (a >= -50 && a <= 50) ? std::cosh(a) : 0;
    case fSinh: return (a >= -50 && a <= 50) ? std::sinh(a) : 0;
    case fTanh: return (a >= -50 && a <= 50) ? std::tanh(a) : 0;
    case fSqr: return a * a;
    case fSqrt: return a >= 0 ? std::sqrt(a) : 0;
    // U(0) is 0: the step rises only for a strictly positive argument.
    case fU: return a > 0 ? 1 : 0;
    default: return 0;
  }
}

// twelve uniform draws in -1..1 summed
double sum12(Random& random) {
  double s = 0;
  // If each draw is uniform over -1..1, its variance is 1/3, so twelve sum to variance 4 (RMS 2).
  // GAUSS multiplies the sum by a/2, which gives RMS a.
  for (int i = 0; i < 12; ++i) s += random.below(1000) / 500.0 - 1.0;
  return s;
}

}  // namespace

// Picks one message by priority from kEvalInvalid down to kEvalRange: errors 6 (domain and range)
// give "Argument out of range".
const char* evalErrorText(unsigned errors) {
  if (errors & kEvalInvalid) return "Formula not valid";
  if (errors & kEvalDivision) return "Division by 0";
  if (errors & kEvalDomain) return "Argument out of range";
  if (errors & kEvalRange) return "Value out of range";
  return "";
}

// ------------------------------------------------------------ compiler

struct Expression::Node {
  // A Const holds k, a Var stands for t, a Group applies its items in turn to a running value
  // starting at 0, and a Call applies func to the value of items[0].
  enum Kind : std::uint8_t { Const, Var, Group, Call } kind = Group;
  char op = '+';  // the operation that applies this node to the running value
  int func = 0;
  double k = 0;
  std::vector<Node> items;  // a group's operands; a call's argument group
};

// Holds one compilation: the token list, the cursor i that group and operand advance, and the
// first error text, which compile copies into message_.
struct ExpressionCompiler {
  using Node = Expression::Node;
  struct Token {
    // Operand tokens carry a finished Const or Var node that operand moves out; Function tokens
    // carry the Func index; Op, Open and Close keep their character in op.
    enum Kind : std::uint8_t { Operand, Function, Op, Open, Close } kind;
    char op = 0;
    Node node;  // operands
    int func = 0;
  };

  std::vector<Token> tokens;
  std::size_t i = 0;
  std::string error;

  // Checks run in a fixed order so the first problem is the one reported: foreign characters,
  // unbalanced or too deep parentheses, unknown words, a text without any word, then misplaced
  // operations.
  bool tokenize(std::string_view text, const ExpressionConstants& c) {
    for (char ch : text) {
      if (isWordChar(ch) || ch == '+' || ch == '-' || ch == '*' || ch == '/' || ch == '(' || ch == ')' ||
          ch == '=' || ch == ' ')
        continue;
      error = std::string("Character \"") + ch + "\" unknown";
      return false;
    }
    int open = 0, deepest = 0;
    for (char ch : text) {
      if (ch == '(') deepest = std::max(deepest, ++open);
      // A ")" with no open partner stops the count at -1, so ")(" fails although the counts match.
      if (ch == ')' && --open < 0) break;
    }
    if (open != 0) {
      error = "Incorrect parenthesis";
      return false;
    }
    // compiling and folding recurse once per level: the depth is bounded here
    if (deepest > kMaxExpressionDepth) {
      error = "Formula nested too deeply (more than " + std::to_string(kMaxExpressionDepth) + " levels)";
      return false;
    }
    // blanks and "=" carry nothing
    std::string s;
    // Upper-casing makes "Sin" and "SIN" the same word; dropping blanks also joins "1 2" into the
    // number 12.
    for (char ch : text)
      if (ch != ' ' && ch != '=') s += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;

    for (std::size_t p = 0; p < s.size();) {
      const char ch = s[p];
      if (!isWordChar(ch)) {
        Token t{ch == '(' ? Token::Open : ch == ')' ? Token::Close : Token::Op, ch, {}, 0};
        tokens.push_back(std::move(t));
        ++p;
        continue;
      }
      // Only a word starting with a digit or "." may continue over a "-" right after "E", so 1E-9
      // stays one word. In 1E+9 the word ends at the "+", and the leftover 1E is refused. Letters
      // extend a number too, so 2PI is one unknown word.
      const bool numeric = isDigit(ch) || ch == '.';
      std::size_t q = p + 1;
      while (q < s.size() && (isWordChar(s[q]) || (numeric && s[q] == '-' && s[q - 1] == 'E'))) ++q;
      const std::string word = s.substr(p, q - p);
      p = q;
      if (!classify(word, c)) {
        error = "Function or variable \"" + word + "\" unknown.";
        return false;
      }
    }
    bool anyWord = false;
    // Any number, constant or function counts, so "2+3" passes; only operations and parentheses
    // with no word get this message.
    for (const Token& t : tokens) anyWord = anyWord || t.kind == Token::Operand || t.kind == Token::Function;
    if (!anyWord) {
      error = "No variable in this formula";
      return false;
    }
    return wellFormed();
  }

  // Operations need their operands: no operation at the end of the text or
  // of a parenthesis, no "*" or "/" opening one, no empty parentheses. A
  // sign after an operation replaces it (2*-3 is 2 - 3), and two groups side
  // by side add ((t)(t) is t + t): both keep their meaning.
  bool wellFormed() {
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      const bool last = k + 1 == tokens.size();
      if (t.kind == Token::Open && !last && tokens[k + 1].kind == Token::Close) {
        error = "Incorrect parenthesis";
        return false;
      }
      if (t.kind != Token::Op) continue;
      const bool trailing = last || tokens[k + 1].kind == Token::Close;
      // A leading sign is allowed and applies to the 0 the group starts from: -T is 0 - T.
      const bool leading = (t.op == '*' || t.op == '/') && (k == 0 || tokens[k - 1].kind == Token::Open);
      if (trailing || leading) {
        error = "Formula not valid";
        return false;
      }
    }
    return true;
  }

  // a number as the language writes it: digits with at most one ".", then
  // at most one exponent "E" with digits (1..2, 1.2.3 and 1E are not numbers)
  static bool wellFormedNumber(const std::string& w) {
    std::size_t p = 0, digits = 0;
    while (p < w.size() && (isDigit(w[p]) || w[p] == '.')) digits += isDigit(w[p++]) ? 1 : 0;
    // "1.2.3" (two dots) and ".." (no digit) fail here; p stops at the first character that is
    // neither digit nor dot, so only the mantissa is counted.
    if (digits == 0 || std::count(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(p), '.') > 1) return false;
    if (p == w.size()) return true;
    if (w[p++] != 'E') return false;
    if (p < w.size() && w[p] == '-') ++p;
    if (p == w.size()) return false;
    for (; p < w.size(); ++p)
      if (!isDigit(w[p])) return false;
    return true;
  }

  // Turns one word into one token. PI, P2, VDD and VDDH become Const nodes holding their value at
  // compile time, so a later change of vdd or hvdd takes effect only after a new compile. X and T
  // both stand for the variable.
  bool classify(const std::string& word, const ExpressionConstants& c) {
    Token t{Token::Operand, 0, {}, 0};
    t.node.kind = Node::Const;
    const bool numeric = std::all_of(word.begin(), word.end(), [](char ch) {
      return isDigit(ch) || ch == '.' || ch == 'E' || ch == '-';
    }) && (isDigit(word[0]) || word[0] == '.');
    if (numeric) {
      if (!wellFormedNumber(word)) return false;
      ParsedValue v = ParseValueDetailed(word, 0, 1e16, -1e16);
      if (v.invalid || v.empty) return false;
      t.node.k = v.value;  // beyond the range: the bound
    } else if (word == "PI") {
      t.node.k = std::numbers::pi;
    } else if (word == "P2") {
      t.node.k = 2 * std::numbers::pi;
    } else if (word == "VDD") {
      t.node.k = c.vdd;
    } else if (word == "VDDH") {
      t.node.k = c.hvdd;
    } else if (word == "X" || word == "T") {
      t.node.kind = Node::Var;
    } else {
      const auto* f = std::find_if(std::begin(kFuncNames), std::end(kFuncNames),
                                   [&](const char* n) { return word == n; });
      if (f == std::end(kFuncNames)) return false;
      t.kind = Token::Function;
      t.func = static_cast<int>(f - std::begin(kFuncNames));
    }
    tokens.push_back(std::move(t));
    return true;
  }

  bool at(Token::Kind k) const { return i < tokens.size() && tokens[i].kind == k; }
  bool atSign() const { return at(Token::Op) && (tokens[i].op == '+' || tokens[i].op == '-'); }

  // operands and operations up to the closing parenthesis (or the end)
  bool group(Node& g, bool term) {
    g.kind = Node::Group;
    // pending survives its use: operands with no operation between them reuse the last one, so
    // (T)(T) adds and 2*(T)(T) is 2*T*T.
    char pending = '+';
    while (i < tokens.size() && !at(Token::Close) && !(term && atSign())) {
      if (at(Token::Op)) {
        pending = tokens[i++].op;
        // a sign groups what follows it up to the next sign or parenthesis
        if ((pending == '+' || pending == '-') && !at(Token::Open)) {
          Node t;
          if (!group(t, true)) return false;
          t.op = pending;
          g.items.push_back(std::move(t));
        }
        continue;
      }
      Node n;
      if (!operand(n)) return false;
      n.op = pending;
      g.items.push_back(std::move(n));
    }
    return true;
  }

  // Reached only on an Operand, Function or Open token. A function not followed by "(" is refused,
  // as in SIN-T.
  bool operand(Node& n) {
    Token& t = tokens[i];
    if (t.kind == Token::Operand) {
      n = std::move(t.node);
      ++i;
      return true;
    }
    const bool call = t.kind == Token::Function;
    if (call) {
      n.kind = Node::Call;
      n.func = t.func;
      ++i;
      // a function takes the parenthesised argument that follows it
      if (!at(Token::Open)) {
        error = "Incorrect parenthesis";
        return false;
      }
    }
    ++i;  // "("
    Node g;
    if (!group(g, false)) return false;
    ++i;  // ")", present since the parentheses balance
    if (call) n.items.push_back(std::move(g));
    else n = std::move(g);
    return true;
  }

  // Folds constant parts; true when n became a constant.
  static bool fold(Node& n) {
    switch (n.kind) {
      case Node::Const: return true;
      case Node::Var: return false;
      case Node::Call: {
        Node& a = n.items[0];
        // fold(a) runs first, so an impure call still gets a reduced argument (GAUSS(0.05*2) holds
        // the constant 0.1) while the call stays for evaluation.
        if (!fold(a) || !pure(n.func)) return false;
        unsigned err = 0;
        const double v = pureFunction(n.func, a.k, err);
        if (err || !std::isfinite(v)) return false;  // left for each evaluation to report
        n.kind = Node::Const;
        n.k = v;
        n.items.clear();
        return true;
      }
      case Node::Group: break;
    }
    for (Node& item : n.items) fold(item);
    double acc = 0;
    std::size_t lead = 0;
    // Only a leading run of constants can merge, since later items act on a value known only at
    // evaluation. 2*3+T becomes 6 then a "+T" group; in T+2*3 only the inner group folds, to 6.
    for (; lead < n.items.size() && n.items[lead].kind == Node::Const; ++lead) {
      unsigned err = 0;
      const double r = apply(n.items[lead].op, acc, n.items[lead].k, err);
      // A failing step stops the merge. In 1/0+T, acc keeps 1 and the "/0" stays, to raise
      // kEvalDivision at every evaluation.
      if (err) break;
      acc = r;
    }
    if (lead == n.items.size()) {
      n.kind = Node::Const;
      n.k = acc;
      n.items.clear();
      return true;
    }
    if (lead > 0) {
      // The merged value takes op "+" because the first item's own operation was already applied
      // to the 0 in acc.
      n.items.erase(n.items.begin() + 1, n.items.begin() + static_cast<std::ptrdiff_t>(lead));
      n.items[0] = Node{Node::Const, '+', 0, acc, {}};
    }
    return false;
  }

  // e is the Expression being filled. depth counts kPush values held during emission and maxDepth
  // its peak, which compile uses to size stack_.
  Expression& e;
  std::size_t depth = 0, maxDepth = 0;
  explicit ExpressionCompiler(Expression& ex) : e(ex) {}

  // Relies on each family in Code listing add, sub, mul and div consecutively: opCode('*', kAddT)
  // is kMulT.
  static Expression::Code opCode(char op, Expression::Code add) {
    const int base = add;
    return static_cast<Expression::Code>(base + (op == '+' ? 0 : op == '-' ? 1 : op == '*' ? 2 : 3));
  }

  void emit(Expression::Code c, double k = 0) { e.code_.push_back({c, 0, 0, k}); }

  // leaves the node's value in the running register
  void value(const Node& n) {
    switch (n.kind) {
      case Node::Const: emit(Expression::kLoadK, n.k); return;
      case Node::Var: emit(Expression::kLoadT); return;
      case Node::Group: groupCode(n); return;
      case Node::Call: {
        value(n.items[0]);  // the argument, folded or not
        Expression::Instr in{Expression::kFunc, static_cast<std::uint8_t>(n.func), 0, 0};
        if (hasSlot(n.func)) {
          // Each occurrence gets a new slot, so RMS(T)+RMS(T) keeps two separate sums.
          in.slot = static_cast<std::uint16_t>(e.slots_.size());
          e.slots_.emplace_back();
        }
        e.code_.push_back(in);
        return;
      }
    }
  }

  // Constant and variable items use the K and T forms directly. Any other item saves the running
  // value with kPush, computes itself, then combines through a Pop form with the saved value as
  // left operand: T*(T+1) emits kLoadT, kPush, kLoadT, kAddK 1, kMulPop.
  void groupCode(const Node& g) {
    // An empty group, like the one between the signs of 1+-2, is worth 0.
    if (g.items.empty()) {
      emit(Expression::kLoadK, 0);
      return;
    }
    std::size_t from = 0;
    if (g.items[0].op == '+') {
      value(g.items[0]);  // 0 + v is v
      from = 1;
    } else {
      // A first item with another operation applies it to 0: a leading "-" gives 0 - v.
      emit(Expression::kLoadK, 0);
    }
    for (std::size_t k = from; k < g.items.size(); ++k) {
      const Node& n = g.items[k];
      if (n.kind == Node::Const) {
        emit(opCode(n.op, Expression::kAddK), n.k);
      } else if (n.kind == Node::Var) {
        emit(opCode(n.op, Expression::kAddT));
      } else {
        emit(Expression::kPush);
        maxDepth = std::max(maxDepth, ++depth);
        value(n);
        --depth;
        emit(opCode(n.op, Expression::kAddPop));
      }
    }
  }
};

// The constants are stored and all previous output is cleared before parsing, so after a failure
// evaluate answers with the new VDD / 2 and kEvalInvalid.
bool Expression::compile(std::string_view text, const ExpressionConstants& c) {
  constants_ = c;
  code_.clear();
  slots_.clear();
  stack_.clear();
  valid_ = false;
  ExpressionCompiler comp(*this);
  Node top;
  if (!comp.tokenize(text, c) || !comp.group(top, false)) {
    message_ = comp.error;
    return false;
  }
  ExpressionCompiler::fold(top);
  comp.value(top);
  // Sized once here so evaluate never allocates.
  stack_.assign(comp.maxDepth + 1, 0.0);
  valid_ = true;
  message_ = kMathOk;
  return true;
}

void Expression::reset() {
  // Only slot state is cleared; code_ and compiled constants stay.
  for (Slot& s : slots_) s = Slot{};
}

// ------------------------------------------------------------ evaluation

double Expression::callFunction(const Instr& in, double a, double t, Random& random, unsigned& err) {
  switch (in.func) {
    case fNorm: {
      if (a == 0) {
        err |= kEvalDomain;
        return 0;
      }
      // The bell is in t and a only sets its width: NORM(1e-9) at t = 1e-9 is e^-0.5 / 1e-9, about
      // 6.07e8.
      return checked(std::exp(-t * t / (2 * a * a)) / a, err);
    }
    case fLogic: {
      Slot& s = slots_[in.slot];
      const double period = a * 1e12;  // ps
      // Zero, negative and periods of 32000 ps or more never draw, so the level stays where it is
      // (0 after reset).
      if (period > 0 && period < 32000) {
        // a period under half a picosecond rounds to 0: every picosecond then starts one
        const double p = std::max(1.0, std::nearbyint(period));
        // A new level is drawn only when t, rounded to whole picoseconds, is a multiple of the
        // period. With a = 1e-9 the period is 1000 ps and t = 2e-9 draws; a time grid that skips
        // these instants keeps the old level.
        const double x = std::nearbyint(t * 1e12);
        if (std::isfinite(x) && std::fmod(x, p) == 0) s.held = random.below(2) ? constants_.vdd : 0.0;
      }
      return s.held;
    }
    case fGauss: return checked(a / 2 * sum12(random), err);
    case fWhite: return checked(a * random.below(1000) / 1000.0, err);
    case fRms:
    case fAvg:
    case fInt: {
      Slot& s = slots_[in.slot];
      // INT adds a*dt with the dt given at compile time, not one measured from t: INT(1e9) at dt
      // 1e-11 grows by 0.01 per call and reaches 1 after 100 calls.
      const double term = in.func == fRms ? a * a : in.func == fAvg ? a : a * constants_.dt;
      const double sum = s.sum + term;
      // a value that does not fit would spoil every later one
      if (std::isfinite(sum)) {
        s.sum = sum;
        s.count += 1;
      } else {
        err |= kEvalRange;
      }
      if (in.func == fInt) return s.sum;
      // count is still 0 only when the very first term overflowed; returning 0 avoids 0/0.
      if (s.count == 0) return 0;
      return in.func == fRms ? std::sqrt(s.sum / s.count) : s.sum / s.count;
    }
    default: return checked(pureFunction(in.func, a, err), err);
  }
}

// Error bits from every step are ORed into one mask, and the final accumulator is returned even
// when bits are set.
EvalResult Expression::evaluate(double t, Random& random) {
  if (!valid_) return {constants_.vdd / 2, kEvalInvalid};
  unsigned err = 0;
  double acc = 0;
  double* sp = stack_.data();
  for (const Instr& in : code_) {
    switch (in.code) {
      case kLoadK: acc = in.k; break;
      case kLoadT: acc = t; break;
      case kAddK: acc = checked(acc + in.k, err); break;
      case kSubK: acc = checked(acc - in.k, err); break;
      case kMulK: acc = checked(acc * in.k, err); break;
      case kDivK: acc = divide(acc, in.k, err); break;
      case kAddT: acc = checked(acc + t, err); break;
      case kSubT: acc = checked(acc - t, err); break;
      case kMulT: acc = checked(acc * t, err); break;
      case kDivT: acc = divide(acc, t, err); break;
      case kPush: *sp++ = acc; break;
      case kAddPop: acc = checked(*--sp + acc, err); break;
      case kSubPop: acc = checked(*--sp - acc, err); break;
      case kMulPop: acc = checked(*--sp * acc, err); break;
      // The saved value is the dividend and acc the divisor, keeping the text's left-to-right
      // order.
      case kDivPop: --sp; acc = divide(*sp, acc, err); break;
      case kFunc: acc = callFunction(in, acc, t, random, err); break;
    }
  }
  if (!std::isfinite(acc)) err |= kEvalRange;  // the variable itself
  return {acc, err};
}

// ------------------------------------------------------------ help texts

const std::vector<std::string>& equationExamples() {
  // Built on first use; every call returns the same vector.
  static const std::vector<std::string> v = {
      "sin(2*pi*t/1e-9)",
      "t*1e8",
      "pos(cos(2*pi*t/1e-9))",
      "sqr(sin(2*pi*t/1e-9))",
      "sin(2*pi*1e9*t)*sin(2*pi*1.45e9*t)",
      "0.2*sin(2*pi*450e6*t)+0.1*sin(2*pi*2.0e9*t)",
      "exp(-2*t*1e9)",
      "white(vdd)",
      "logic(1e-9)",
      "gauss(0.1)+0.1*sin(2*pi*2.5e9*t)",
      "rms(gauss(1))",
      "avg(logic(0.1e-9))",
      "vdd*Exp(-sqr((t-5e-9)/2e-9))*sin(2*pi*2e9*t)",
  };
  return v;
}

const std::vector<FunctionHelp>& expressionFunctions() {
  // Entries follow the Func order and kFuncNames spelling; the compiler does not read this table.
  static const std::vector<FunctionHelp> v = {
      {"COS", "cosine", "cos(2*pi*t/1e-9)"},
      {"SIN", "sine", "sin(2*pi*t/1e-9)"},
      {"TAN", "tangent", "tan(t*1e9)"},
      {"EXP", "exponential (argument held to -50..50)", "exp(-2*t*1e9)"},
      {"LN", "natural logarithm", "ln(1+t*1e9)"},
      {"LOG", "decimal logarithm", "log(1+t*1e10)"},
      {"POS", "the argument when positive, else 0", "pos(sin(2*pi*t/1e-9))"},
      {"NORM", "bell of width a around t = 0: exp(-t*t/(2a*a))/a", "1e-9*norm(1e-9)"},
      {"ABS", "absolute value", "abs(sin(2*pi*t/1e-9))"},
      {"ARCOS", "arc cosine, for -1 < a < 1", "arcos(0.5)"},
      {"ARCSIN", "arc sine, for -1 < a < 1", "arcsin(0.5)"},
      {"ARCTAN", "arc tangent", "arctan(t*1e9)"},
      {"COSH", "hyperbolic cosine", "cosh(t*1e9)"},
      {"SINH", "hyperbolic sine", "sinh(t*1e9)"},
      {"TANH", "hyperbolic tangent", "tanh(t*1e9-2)"},
      {"SQR", "square", "sqr(sin(2*pi*t/1e-9))"},
      {"SQRT", "square root", "sqrt(t*1e9)"},
      {"U", "step: 1 when the argument is above 0", "u(t-1e-9)*vdd"},
      {"LOGIC", "random 0 or VDD, new every a seconds", "logic(1e-9)"},
      {"GAUSS", "gaussian noise of RMS a", "gauss(0.1)"},
      {"WHITE", "uniform noise from 0 to a", "white(vdd)"},
      {"RMS", "RMS of the argument since the start", "rms(gauss(1))"},
      {"AVG", "average of the argument since the start", "avg(logic(0.1e-9))"},
      {"INT", "integral of the argument over time", "int(1e9)"},
  };
  return v;
}

}  // namespace quill
