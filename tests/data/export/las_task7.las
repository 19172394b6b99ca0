~Version Information
 VERS.                          1.20:CWLS log ASCII Standard -VERSION 1.20
 WRAP.                            NO:Multiple lines per depth step

# File created by Nodra Quorvane QV S/N: QV-000123
# www.example.com
# Software version: 1.15.4(2662)
# Project:	Survey North
# Task:	Borehole BH-1
# Tue May  7 09:15:00 2024
# Note: this is the first valid gps position found in data.
# This is maybe not the actual sounding location
# Map: https://maps.example.com/?q=@59.858563,17.638927

~Well Information
# MNEM.UNIT       Data Type    Information
# ---------    -------------   ------------------------------
 STRT.M                           12:START DEPTH
 STOP.M                            1:STOP DEPTH
 STEP.M                         -0.5:STEP
 NULL.                    -999.25000:NULL VALUE
 COMP.                       COMPANY:
 WELL.                          WELL:
  FLD.                         FIELD:
  LOC.                      LOCATION:
 PROV.                      PROVINCE:
 CNTY.                        COUNTY:
 STAT.                         STATE:
 CTRY.                       COUNTRY:
 SRVC.               SERVICE COMPANY:
 DATE.                      LOG DATE:Tue May  7 09:15:00 2024
  UWI.                UNIQUE WELL ID:
  APU.                    API NUMBER:
# ----------------------------------------------------

~Curve Information
# MNEM.UNIT		Curve Description
# --------------------------------------
 DEPT.m                             :Depth
 Temp.DEGC                          :Tempertature
   SP.V                             :Spontaneous Potential
   SN.OHMM                          :Short Normal
 SNIP.ms                            :Short Normal IP
   LN.OHMM                          :Long Normal Resisitivity
 LNIP.ms                            :Long Normal IP
   LL.OHMM                          :Long Lateral  Resisitivity
 LLIP.ms                            :Long Lateral  IP
FLUID.OHMM                          :Fluid Resisitivity

~ASCII Log data section
  12.00      8.50000     -0.01230     46.00000      0.36000     60.20000      0.18000     70.10000      0.04000     12.30000 
  11.50      8.40000     -0.01100     50.00000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000 
  11.49      8.30000   -999.25000     51.00000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000 
   1.00      8.20000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000 
