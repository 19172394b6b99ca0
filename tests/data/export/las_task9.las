~Version Information
 VERS.                          1.20:CWLS log ASCII Standard -VERSION 1.20
 WRAP.                            NO:Multiple lines per depth step

# File created by Nodra Quorvane QV S/N: QV-000123
# www.example.com
# Software version: 1.15.4(2662)
# Project:	Survey North
# Task:	Borehole empty
# Tue May  7 16:00:00 2024

