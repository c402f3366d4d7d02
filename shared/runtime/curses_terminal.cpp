// The real terminal, through ncursesw.
//
// The 25 x 80 model is drawn at the top left of the terminal. A terminal of 24 rows
// (the usual 80 x 24) shows rows 1-24 while row 25 is blank, and rows 2-25 once
// something is on row 25: the programs place their prompts and messages on rows 1-24
// only (the menu's station on 24), and row 25 fills only when text runs off the
// bottom (a report shown on the screen, which scrolls), so the view follows the newest
// line and the line it pushes out is the oldest one. While the terminal is smaller a
// notice, wrapped between words, asks for more room; the screen comes back when it
// grows, and Esc or q leaves the program as Ctrl+C does. The PC
// colours 0-15 map to the curses colours (bright ones as colours 8-15 where the
// terminal has 16, as bold otherwise); code page 437 characters are drawn as their
// Unicode forms, or as the nearest line-drawing characters in a non-UTF-8 locale.
// Keys arrive translated to the PC's codes: extended keys as code 0 with the scan code.
//
// Keys a terminal does not deliver reliably: Ctrl+Left and Ctrl+Right (only where the
// terminal sends one of the usual modifier sequences), F1-F10 on terminals whose
// description lacks them, and Alt combinations (they arrive as Esc followed by the key).
//
// The terminal is given back in every ending: the destructor, an exit() that skips it,
// and SIGINT/SIGTERM/SIGHUP/SIGQUIT, whose handler removes the run's work files
// (data/signal_cleanup.h), restores the tty and re-raises (after an update that was
// writing has ended, saying how). After a stop (Ctrl+Z and fg) the whole screen is
// drawn again.
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "data/signal_cleanup.h"
#include "runtime/terminal.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace korva {

namespace {

// What a signal handler needs to give the terminal back: only async-signal-safe steps
// (write the bytes that leave full-screen mode, restore the saved tty settings). It is
// process-wide because signal handlers and atexit reach nothing else.
struct RestoreState {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  bool haveSaved = false;
  char leave[256] = {};
  std::size_t leaveLength = 0;
};
RestoreState gRestore;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreOnSignal(int sig) {
  if (keepHeldSignal(sig)) return;  // an update is writing: it ends first
  removeRegisteredFiles();          // the work files go as at the end of a report
  if (gRestore.active) {
    gRestore.active = 0;
    if (gRestore.leaveLength > 0) {
      ssize_t ignored = ::write(gRestore.fd, gRestore.leave, gRestore.leaveLength);
      (void)ignored;
    }
    if (gRestore.haveSaved) ::tcsetattr(gRestore.fd, TCSANOW, &gRestore.saved);
  }
  writeHeldSignalNotice();  // on the shell's screen, which stays
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Set when the program goes on after a stop (Ctrl+Z and fg, SIGSTOP and SIGCONT): what
// the terminal shows meanwhile is anybody's, so the whole screen is drawn again.
volatile std::sig_atomic_t gContinued = 0;
extern "C" void noteContinued(int) {
  gContinued = 1;
}

extern "C" void restoreAtExit();

// Leaves the program at the user's request while the terminal is too small to show it:
// as Ctrl+C does (the work files removed, the terminal given back), also when SIGINT
// was ignored.
[[noreturn]] void leaveTooSmall() {
  std::raise(SIGINT);
  removeRegisteredFiles();
  restoreAtExit();
  std::_Exit(128 + SIGINT);
}

extern "C" void restoreAtExit() {
  if (gRestore.active) {
    gRestore.active = 0;
    endwin();
    if (gRestore.haveSaved) ::tcsetattr(gRestore.fd, TCSANOW, &gRestore.saved);
  }
}

// Curses key codes to PC scan codes.
struct ExtendedKey {
  int curses;
  int scan;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {KEY_F(1), 59},          {KEY_F(2), 60},
    {KEY_F(3), 61},  // F3 backs up a page of prompts
    {KEY_F(4), 62},  // F4 advances
    {KEY_F(5), 63},          {KEY_F(6), 64},
    {KEY_F(7), 65},          {KEY_F(8), 66},
    {KEY_F(9), 67},          {KEY_F(10), 68},
    {KEY_HOME, scan::kHome}, {KEY_A1, scan::kHome},  // keypad 7
    {KEY_UP, scan::kUp},     {KEY_PPAGE, scan::kPgUp},
    {KEY_A3, scan::kPgUp},  // keypad 9
    {KEY_LEFT, scan::kLeft}, {KEY_RIGHT, scan::kRight},
    {KEY_END, scan::kEnd},   {KEY_C1, scan::kEnd},  // keypad 1
    {KEY_DOWN, scan::kDown}, {KEY_NPAGE, scan::kPgDn},
    {KEY_C3, scan::kPgDn},  // keypad 3
    {KEY_IC, scan::kIns},    {KEY_DC, scan::kDel},
};

// Codes we give the Ctrl+arrow sequences that the terminal description does not name.
constexpr int kOwnCtrlLeft = KEY_MAX + 1;
constexpr int kOwnCtrlRight = KEY_MAX + 2;

// PC colour numbers 0-7 to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool validString(const char* s) {
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

std::string capability(const char* name) {
  char* s = tigetstr(name);
  return validString(s) ? std::string(s) : std::string();
}

// Line-drawing stand-ins for code page 437 characters when the locale is not UTF-8.
chtype asciiFallback(std::uint8_t ch) {
  switch (ch) {
    case 201:
    case 218:
    case 213:
    case 214:
      return ACS_ULCORNER;
    case 187:
    case 191:
    case 184:
    case 183:
      return ACS_URCORNER;
    case 200:
    case 192:
    case 212:
    case 211:
      return ACS_LLCORNER;
    case 188:
    case 217:
    case 190:
    case 189:
      return ACS_LRCORNER;
    case 205:
    case 196:
      return ACS_HLINE;
    case 186:
    case 179:
      return ACS_VLINE;
    case 206:
    case 197:
    case 215:
    case 216:
      return ACS_PLUS;
    case 204:
    case 195:
    case 198:
    case 199:
      return ACS_LTEE;
    case 185:
    case 180:
    case 181:
    case 182:
      return ACS_RTEE;
    case 203:
    case 194:
    case 209:
    case 210:
      return ACS_TTEE;
    case 202:
    case 193:
    case 207:
    case 208:
      return ACS_BTEE;
    case 176:
    case 177:
    case 178:
      return ACS_CKBOARD;
    case 219:
    case 220:
    case 223:
    case 221:
    case 222:
      return ACS_BLOCK;
    default:
      return ch >= 32 && ch < 127 ? static_cast<chtype>(ch) : static_cast<chtype>('?');
  }
}

class CursesTerminal : public Terminal {
 public:
  explicit CursesTerminal(const KeyCodes& codes) : codes_(codes) {
    if (gRestore.active) throw std::runtime_error("the terminal is already in use");
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    gRestore.fd = STDOUT_FILENO;
    gRestore.haveSaved = ::tcgetattr(STDIN_FILENO, &gRestore.saved) == 0;
    const char* term = std::getenv("TERM");
    const std::string refused = std::string("cannot use the terminal (TERM=") + (term ? term : "");
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) throw std::runtime_error(refused + ")");
    set_term(screen_);
    // The screens are placed by rows and columns: a terminal that cannot move its
    // cursor there (TERM=dumb and the like) would show them as garbage.
    if (capability("cup").empty()) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      throw std::runtime_error(refused +
                               "): it cannot move the cursor to a row and column, which the "
                               "screens need; set TERM to the terminal's type");
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    // Ctrl+S and Ctrl+Q are keys here, not flow control.
    termios t{};
    if (::tcgetattr(STDIN_FILENO, &t) == 0) {
      t.c_iflag &= static_cast<tcflag_t>(~IXON);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
      def_prog_mode();
    }
    if (has_colors()) {
      start_color();
      sixteen_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
      colour_ = true;
    }
    ctrlLeft_ = bindCtrlArrow("kLFT5", {"\033[1;5D", "\033[5D", "\033Od"}, kOwnCtrlLeft);
    ctrlRight_ = bindCtrlArrow("kRIT5", {"\033[1;5C", "\033[5C", "\033Oc"}, kOwnCtrlRight);

    // DECSCUSR where the terminal description has it: 2 = steady block, 4 = underline.
    std::string ss = capability("Ss");
    if (!ss.empty()) {
      shapeBlock_ = tparm(ss.c_str(), 2L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
      shapeUnderline_ = tparm(ss.c_str(), 4L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
      shapeReset_ = capability("Se");
    }
    std::string leave =
        shapeReset_ + capability("sgr0") + capability("cnorm") + capability("rmcup");
    gRestore.leaveLength = std::min(leave.size(), sizeof gRestore.leave);
    std::memcpy(gRestore.leave, leave.data(), gRestore.leaveLength);

    static bool atexitInstalled = false;
    if (!atexitInstalled) {
      std::atexit(restoreAtExit);
      atexitInstalled = true;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler == SIG_IGN) continue;  // started as ignored: stays so
      struct sigaction sa {};
      sa.sa_handler = restoreOnSignal;
      sigemptyset(&sa.sa_mask);
      ::sigaction(kSignals[i], &sa, nullptr);
    }
    // Without SA_RESTART: a key wait cut short by it comes back to redraw.
    struct sigaction cont {};
    cont.sa_handler = noteContinued;
    sigemptyset(&cont.sa_mask);
    ::sigaction(SIGCONT, &cont, &previousCont_);
    gContinued = 0;
    gRestore.active = 1;
    erase();
    refresh();
  }

  ~CursesTerminal() override {
    if (gRestore.active) {
      writeRaw(shapeReset_);
      endwin();
      gRestore.active = 0;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &previous_[i], nullptr);
    ::sigaction(SIGCONT, &previousCont_, nullptr);
    delscreen(screen_);
  }

  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  Key readKey() override {
    int failures = 0;
    for (;;) {
      redrawIfContinued();
      wint_t ch = 0;
      int rc = wget_wch(stdscr, &ch);
      if (rc == ERR) {
        // A blocking read fails only when a signal cut it short or the terminal is gone.
        if (++failures > 100) throw IoError(kErrDeviceIo, "the terminal gave no more input");
        continue;
      }
      failures = 0;
      if (auto k = translate(rc, ch)) {
        if (tooSmall_ && (rc != KEY_CODE_YES && (ch == 27 || ch == 'q' || ch == 'Q')))
          leaveTooSmall();
        if (tooSmall_) continue;  // nothing is shown to answer
        return *k;
      }
    }
  }

  std::optional<Key> pollKey() override {
    // Reports poll for every client: the keyboard is looked at once per few
    // milliseconds, not with a system call each time. Right after a key was found it
    // is looked at again at once, so type-ahead is still drained whole.
    const auto now = std::chrono::steady_clock::now();
    if (!lastPollFound_ && now - lastPoll_ < std::chrono::milliseconds(5)) return std::nullopt;
    lastPoll_ = now;
    lastPollFound_ = false;
    redrawIfContinued();
    nodelay(stdscr, TRUE);
    std::optional<Key> found;
    for (;;) {
      wint_t ch = 0;
      int rc = wget_wch(stdscr, &ch);
      if (rc == ERR) break;
      if ((found = translate(rc, ch))) {
        if (!tooSmall_) break;
        if (rc != KEY_CODE_YES && (ch == 27 || ch == 'q' || ch == 'Q')) leaveTooSmall();
        found.reset();  // nothing is shown to answer
      }
    }
    nodelay(stdscr, FALSE);
    lastPollFound_ = found.has_value();
    return found;
  }

  void present(const Screen& screen) override {
    model_ = screen;
    haveModel_ = true;
    if (!redrawIfContinued()) render();
  }

  void showProgress(const Screen& screen) override {
    auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ < std::chrono::milliseconds(40)) return;
    lastProgress_ = now;
    present(screen);
  }

  void bell() override { beep(); }

  void suspend() override {
    if (!gRestore.active) return;
    writeRaw(shapeReset_);
    def_prog_mode();
    endwin();
    gRestore.active = 0;
  }

  void resume() override {
    if (gRestore.active) return;
    gRestore.active = 1;
    redrawWhole();
  }

 private:
  // The program's modes on the terminal again, and every cell drawn anew.
  void redrawWhole() {
    gContinued = 0;
    reset_prog_mode();
    drawn_ = false;
    shapeSent_ = false;
    clearok(curscr, TRUE);
    if (haveModel_) {
      render();
    } else {
      refresh();
    }
  }
  // After a stop (while the terminal is the program's).
  bool redrawIfContinued() {
    if (!gContinued || !gRestore.active) return false;
    redrawWhole();
    return true;
  }

  // Binds the Ctrl+arrow sequences (the terminal description's own one first) to
  // key codes, and returns the codes that mean this key.
  static std::vector<int> bindCtrlArrow(const char* cap, std::initializer_list<const char*> usual,
                                        int ownCode) {
    std::vector<std::string> sequences;
    if (std::string s = capability(cap); !s.empty()) sequences.push_back(s);
    for (const char* s : usual) sequences.emplace_back(s);
    std::vector<int> codes{ownCode};
    for (const std::string& s : sequences) {
      int k = key_defined(s.c_str());
      if (k > 0) {
        codes.push_back(k);
      } else if (k == 0) {
        define_key(s.c_str(), ownCode);
      }
    }
    return codes;
  }

  static bool contains(const std::vector<int>& v, int x) {
    for (int e : v)
      if (e == x) return true;
    return false;
  }

  std::optional<Key> translate(int rc, wint_t ch) {
    if (rc == KEY_CODE_YES) {
      const int code = static_cast<int>(ch);
      if (code == KEY_RESIZE) {
        drawn_ = false;
        if (haveModel_) render();
        return std::nullopt;
      }
      if (code == KEY_MOUSE) return std::nullopt;
      if (code == KEY_BACKSPACE) return Key{codes_.backKey, 0};
      if (code == KEY_ENTER) return Key{kEnterCode, 0};
      if (contains(ctrlLeft_, code)) return extendedKey(scan::kCtrlLeft);
      if (contains(ctrlRight_, code)) return extendedKey(scan::kCtrlRight);
      for (const ExtendedKey& e : kExtendedKeys)
        if (e.curses == code) return extendedKey(e.scan);
      return extendedKey(0);  // a key the PC did not have: the editor refuses it
    }
    const auto c = static_cast<char32_t>(ch);
    if (c == 127 || c == 8) return Key{codes_.backKey, 0};
    if (c == 27) return Key{codes_.escapeKey, 0};
    if (c == '\n') return Key{kEnterCode, 0};
    if (c == 0) return std::nullopt;  // Ctrl+@ would read as an extended key
    if (c < 128) return Key{static_cast<int>(c), 0};
    for (int b = 128; b < 256; ++b)
      if (cp437ToUnicode(static_cast<std::uint8_t>(b)) == c) return Key{b, 0};
    return extendedKey(0);
  }

  int pairFor(std::uint8_t fg, std::uint8_t bg) {
    const int back = bg & 7;
    int pair = 0;
    short fore = kCursesColour[fg & 7];
    if (sixteen_) {
      pair = 1 + back * 16 + (fg & 15);
      if (fg >= 8) fore = static_cast<short>(fore + 8);
    } else {
      pair = 1 + back * 8 + (fg & 7);
    }
    if (pair >= COLOR_PAIRS) return 0;
    if (!pairsMade_.test(static_cast<std::size_t>(pair))) {
      init_pair(static_cast<short>(pair), fore, kCursesColour[back]);
      pairsMade_.set(static_cast<std::size_t>(pair));
    }
    return pair;
  }

  void drawCell(int row, int col, const Cell& cell) {
    attr_t attrs = A_NORMAL;
    int pair = 0;
    if (colour_) {
      pair = pairFor(cell.fg, cell.bg);
      if (!sixteen_ && cell.fg >= 8) attrs |= A_BOLD;
    } else if (cell.fg >= 8) {
      attrs |= A_BOLD;
    }
    if (utf8_) {
      wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), L'\0'};
      cchar_t cc{};
      setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
      mvadd_wch(row - 1, col - 1, &cc);
    } else {
      mvaddch(row - 1, col - 1,
              asciiFallback(cell.ch) | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    }
  }

  // The notice of a terminal that is too small, in lines of at most `width`
  // characters broken between words (a size such as "80 x 24" stays whole).
  static std::vector<std::string> tooSmallNotice(int cols, int lines, int width) {
    // A size is one word: its blanks are written as \x01 until the line is made.
    const auto size = [](int c, int l) {
      return std::to_string(c) + '\x01' + "x" + '\x01' + std::to_string(l);
    };
    const std::vector<std::string> words = {"This",
                                            "program",
                                            "needs",
                                            "a",
                                            "terminal",
                                            "of",
                                            "at",
                                            "least",
                                            size(80, 24) + ";",
                                            "this",
                                            "one",
                                            "is",
                                            size(cols, lines) + ".",
                                            "Please",
                                            "enlarge",
                                            "it,",
                                            "or",
                                            "press",
                                            "Esc",
                                            "or",
                                            "q",
                                            "to",
                                            "leave."};
    std::vector<std::string> out(1);
    for (std::string w : words) {
      for (char& c : w)
        if (c == '\x01') c = ' ';
      const std::size_t room = static_cast<std::size_t>(std::max(width, 1));
      if (!out.back().empty() && out.back().size() + 1 + w.size() > room) out.emplace_back();
      if (!out.back().empty()) out.back() += ' ';
      out.back() += w;
    }
    return out;
  }

  void render() {
    tooSmall_ = LINES < kScreenRows - 1 || COLS < kScreenCols;
    if (tooSmall_) {
      erase();
      attrset(A_NORMAL);
      int row = 0;
      for (const std::string& line : tooSmallNotice(COLS, LINES, COLS))
        if (row < LINES) mvaddnstr(row++, 0, line.c_str(), COLS);
      refresh();
      drawn_ = false;
      return;
    }
    // 24 rows: rows 2-25 once row 25 holds something.
    int top = 1;
    if (LINES < kScreenRows) {
      for (int c = 1; c <= kScreenCols && top == 1; ++c)
        if (model_.at(kScreenRows, c).ch != ' ') top = 2;
    }
    if (top != viewTop_) {
      viewTop_ = top;
      drawn_ = false;
    }
    const int last = std::min(kScreenRows, top + LINES - 1);
    if (!drawn_) erase();
    for (int r = top; r <= last; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        const Cell& cell = model_.at(r, c);
        Cell& shown = shown_[static_cast<std::size_t>((r - 1) * kScreenCols + (c - 1))];
        if (drawn_ && shown == cell) continue;
        drawCell(r - top + 1, c, cell);
        shown = cell;
      }
    }
    drawn_ = true;
    const int col = model_.cursorCol() > kScreenCols ? kScreenCols : model_.cursorCol();
    move(std::max(model_.cursorRow() - top, 0), col - 1);
    if (!model_.cursorVisible) {
      curs_set(0);
    } else {
      curs_set(model_.cursorShape == CursorShape::Block ? 2 : 1);
    }
    refresh();
    if (model_.cursorVisible && (!shapeSent_ || model_.cursorShape != shapeShown_)) {
      writeRaw(model_.cursorShape == CursorShape::Block ? shapeBlock_ : shapeUnderline_);
      shapeShown_ = model_.cursorShape;
      shapeSent_ = true;
    }
  }

  static void writeRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the terminal is gone; nothing more to do
      done += static_cast<std::size_t>(n);
    }
  }

  KeyCodes codes_;
  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  bool colour_ = false;
  bool sixteen_ = false;
  std::bitset<16 * 8 + 1> pairsMade_;
  std::vector<int> ctrlLeft_;
  std::vector<int> ctrlRight_;
  std::string shapeBlock_, shapeUnderline_, shapeReset_;
  bool shapeSent_ = false;
  CursorShape shapeShown_ = CursorShape::Underline;
  std::array<struct sigaction, std::size(kSignals)> previous_{};
  struct sigaction previousCont_ {};

  std::chrono::steady_clock::time_point lastProgress_{};
  std::chrono::steady_clock::time_point lastPoll_{};
  bool lastPollFound_ = false;
  Screen model_;
  bool haveModel_ = false;
  std::array<Cell, kScreenRows * kScreenCols> shown_{};
  bool drawn_ = false;
  int viewTop_ = 1;        // the model row on the terminal's first row
  bool tooSmall_ = false;  // the notice is shown instead of the screen
};

}  // namespace

std::unique_ptr<Terminal> makeCursesTerminal(const KeyCodes& codes) {
  return std::make_unique<CursesTerminal>(codes);
}

}  // namespace korva
