#pragma once

namespace ks {

// TeX's font parameters for math at text size, in em (the values of the standard symbol
// and extension fonts); the layout scales them with the style's size.
struct TexParams {
  double xHeight = 0.431;
  double quad = 1.0;
  double num1 = 0.677;  // numerator shift, display style
  double num2 = 0.394;  // numerator shift, text style with a bar
  double num3 = 0.444;  // numerator shift, text style without a bar
  double denom1 = 0.686;
  double denom2 = 0.345;
  double sup1 = 0.413;  // superscript shift, display style
  double sup2 = 0.363;  // other styles
  double sup3 = 0.289;  // cramped styles
  double sub1 = 0.150;  // subscript alone
  double sub2 = 0.247;  // subscript with a superscript
  double supDrop = 0.386;
  double subDrop = 0.050;
  double delim1 = 2.39;  // least size of a \binom's delimiters, display style
  double delim2 = 1.01;
  double axisHeight = 0.25;
  double ruleThickness = 0.04;
  double bigOpSpacing1 = 0.111;
  double bigOpSpacing2 = 0.166;
  double bigOpSpacing3 = 0.2;
  double bigOpSpacing4 = 0.6;
  double bigOpSpacing5 = 0.1;
  double scriptSpace = 0.05;
  double nullDelimiterSpace = 0.12;
  double delimiterFactor = 0.901;
  double delimiterShortfall = 0.5;
};

inline const TexParams& StandardTexParams() {
  static const TexParams params;
  return params;
}

// Size of the styles: display and text 1, script 0.7, scriptscript 0.5.
constexpr double kScriptSize = 0.7;
constexpr double kScriptScriptSize = 0.5;

}  // namespace ks
