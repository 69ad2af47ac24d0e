# The pictures compiled into the program, relative to this folder. tools/make-art.sh draws them.
set(QEX_ART_FILES
  figure.png
  icon.png
  go.png
  footer.png
  panel_missed.png
  panel_guessword.png
  panel_currentword.png
  panel_guessletter.png
  btn_newword.png
  btn_submit.png
  btn_close.png
  btn_highscores.png)
