#pragma once
// The face for a screen reader: each picture button is a push button whose press does what a
// click does, and the status line is a status bar. Installed once per process; the names and
// descriptions are set by the window.

// Makes every TNewImage a button and every TStatusLabel a status bar to accessibility clients.
void InstallFaceAccess();
