# The pictures compiled into the program, relative to this folder. tools/make-art.sh draws them.
# Each has a name@2x.png twice its size, which qex::art::picture() picks on sharp screens
# and QIcon picks by itself for the window icon.
set(QEX_ART_FILES
  figure.png              figure@2x.png
  go.png                  go@2x.png
  footer.png              footer@2x.png
  panel_missed.png        panel_missed@2x.png
  panel_guessword.png     panel_guessword@2x.png
  panel_currentword.png   panel_currentword@2x.png
  panel_guessletter.png   panel_guessletter@2x.png
  btn_newword.png         btn_newword@2x.png
  btn_submit.png          btn_submit@2x.png
  btn_close.png           btn_close@2x.png
  btn_highscores.png      btn_highscores@2x.png
  # The application icon, the desktop entry's picture, at the sizes desktops draw it.
  icon-16.png icon-32.png icon-48.png icon-64.png icon-128.png icon-256.png)
