#pragma once

// Texts that several commands of the window share.
namespace qva {

inline constexpr char kWindowCaption[] = "Kelvora QVA 察看器";
inline constexpr char kReadyText[] = "就绪";
inline constexpr char kArchiveFilter[] = "KelvoraQVA文件(*.qva)|*.qva|所有文件(*.*)|*.*";
inline constexpr char kBmpFilter[] = "位图(*.bmp)|*.bmp|所有文件(*.*)|*.*";
inline constexpr char kTgaFilter[] = "TGA 图形(*.tga)|*.tga|所有文件(*.*)|*.*";
inline constexpr char kProjectFilter[] = "QVA项目(*.qvaproj)|*.qvaproj|所有文件(*.*)|*.*";
inline constexpr char kRateSuffix[] = " 帧/秒";
inline constexpr char kRateHint[] = "播放速度（每秒帧数）";

}  // namespace qva
