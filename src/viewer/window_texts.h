#pragma once

// Texts that several commands of the window share.
namespace qva {

inline constexpr char kWindowCaption[] = "Kelvora QVA 察看器";
inline constexpr char kReadyText[] = "就绪";
inline constexpr char kArchiveFilter[] = "KelvoraQVA文件(*.qva)|*.qva|所有文件(*.*)|*.*";
// The BMP and TGA exports offer PNG as their second filter (ChosenFileType).
inline constexpr char kBmpFilter[] = "位图(*.bmp)|*.bmp|PNG 图形(*.png)|*.png|所有文件(*.*)|*.*";
inline constexpr char kTgaFilter[] = "TGA 图形(*.tga)|*.tga|PNG 图形(*.png)|*.png|所有文件(*.*)|*.*";
inline constexpr char kStackedFilter[] = "位图(*.bmp)|*.bmp|所有文件(*.*)|*.*";
inline constexpr char kSheetFilter[] = "PNG 精灵表(*.png)|*.png|所有文件(*.*)|*.*";
inline constexpr char kAnimationFilter[] = "WebP 动画(*.webp)|*.webp|GIF 动画(*.gif)|*.gif|所有文件(*.*)|*.*";
inline constexpr char kReplacementFilter[] = "PNG 图形(*.png)|*.png|数据 JSON(*.json)|*.json|所有文件(*.*)|*.*";
inline constexpr char kProjectFilter[] = "QVA项目(*.qvaproj)|*.qvaproj|所有文件(*.*)|*.*";
inline constexpr char kRateSuffix[] = " 帧/秒";
inline constexpr char kRateHint[] = "播放速度（每秒帧数）";
inline constexpr char kNamesNotShownText[] = "以下名称不是 UTF-8 文本，无法准确显示，以转义形式显示：";
inline constexpr char kPathSeparator[] = "，";
inline constexpr char kSentenceSeparator[] = "；";
// A save refused because it would replace a file the window reads from:
// "不能保存到 <path>：它是已打开的QVA文件 <archive>。"
inline constexpr char kCannotSaveToText[] = "不能保存到 ";
inline constexpr char kIsOpenArchiveText[] = "：它是已打开的QVA文件 ";
inline constexpr char kIsOpenProjectText[] = "：它是已打开的项目文件 ";
inline constexpr char kSentenceEnd[] = "。";

}  // namespace qva
