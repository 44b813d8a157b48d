/*
 * Turns the raw arguments into a decision to start or to print a text and exit, without printing
 * anything itself. Qt's parser is given the program's two options plus the toolkit's, so that
 * toolkit options are not reported as unknown. A parse failure is settled first, then help, then
 * version; otherwise the default outcome, a start, is returned.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

namespace ks {

namespace {

// The options the Qt application object reads itself; they must reach it unchanged.
struct ToolkitOption {
  const char* name;
  bool takesValue;
};
// The flag decides whether the parser takes the next argument as a value. With a wrong flag,
// "-style fusion" would leave "fusion" as a stray argument, or "-sync" would swallow whatever
// follows it.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"display", true},
    {"geometry", true},        {"name", true},
    {"title", true},           {"visual", true},
    {"style", true},           {"stylesheet", true},
    {"session", true},         {"reverse", false},
    {"widgetcount", false},    {"nograb", false},
    {"dograb", false},         {"sync", false},
};

QString HelpText(const QString& program) {
  return QString::fromUtf8(
             "用法：%1 [选项]\n"
             "Kestrane：桌面 AI 工作台（AI 对话和记事本并排）。\n"
             "\n"
             "选项：\n"
             "  -h, --help       显示这段说明后退出\n"
             "  -v, --version    显示版本号后退出\n"
             "\n"
             "Qt 的界面选项（如 -platform、-style、-display）照常可用。\n")
      .arg(program);
}

// The option as the user typed it ("-x", "--colour", "-colour=red" give "x", "colour").
QString AsTyped(const QStringList& args, const QString& name) {
  for (const QString& arg : args.mid(1)) {
    if (arg == "--") break;
    if (!arg.startsWith('-')) continue;
    // The parser reports names without dashes, so the same form is rebuilt here: "-colour=red"
    // becomes "colour", and on a match "-colour" is returned with its dash.
    const QString bare = arg.mid(arg.startsWith("--") ? 2 : 1).section('=', 0, 0);
    if (bare == name) return arg.section('=', 0, 0);
  }
  return "--" + name;
}

}  // namespace

CommandLineOutcome ReadCommandLine(int argc, const char* const* argv) {
  QStringList args;
  for (int i = 0; i < argc && argv[i]; ++i) args << QString::fromLocal8Bit(argv[i]);
  // The parser skips the first entry as the program name, so the list must not be empty.
  if (args.isEmpty()) args << QStringLiteral("kestrane");
  const QString program = QStringLiteral("kestrane");

  QCommandLineParser parser;
  // Qt's own options are single-dash words ("-platform"), not bundles of letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, QString());
  const QCommandLineOption version({"v", "version"}, QString());
  parser.addOption(help);
  parser.addOption(version);
  for (const ToolkitOption& t : kToolkitOptions) {
    // An empty value name makes the option a plain switch.
    QCommandLineOption option(QString::fromLatin1(t.name), QString(),
                              t.takesValue ? QStringLiteral("value") : QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  CommandLineOutcome outcome;
  if (!parser.parse(args)) {
    outcome.start = false;
    outcome.exitCode = kBadCommandLineExit;
    const QStringList unknown = parser.unknownOptionNames();
    QString problem;
    if (!unknown.isEmpty()) {
      problem = QString::fromUtf8("不认识的选项「%1」").arg(AsTyped(args, unknown.first()));
    } else {
      // The only other failure: a toolkit option that needs a value came last, without one.
      problem = QString::fromUtf8("选项「%1」后面缺少取值").arg(args.last());
    }
    // Both values are filled in by one call, so a "%1" inside the user's own option text is not
    // replaced in turn.
    outcome.err =
        QString::fromUtf8("%1：%2\n用 %1 --help 查看可用的选项。\n").arg(program, problem).toStdString();
    return outcome;
  }
  // Help wins when both options are given; the exit code stays 0 in either case.
  if (parser.isSet(help)) {
    outcome.start = false;
    outcome.out = HelpText(program).toStdString();
  } else if (parser.isSet(version)) {
    outcome.start = false;
    outcome.out = "Kestrane " KS_VERSION "\n";
  }
  return outcome;
}

}  // namespace ks
